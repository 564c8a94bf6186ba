#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace corvane::ui {

// Keeps a window's keyboard from the toolkit when the widget that holds it is hidden: the
// toolkit would give it to the next widget of the window's focus chain (in a main window, the
// sidebar's fold button), where typed keys reach nothing. Hidden with the keyboard in it, the
// widget gives it to the view `next` names, when that one stays in sight, else to its window
// itself, which holds it for whatever takes it next.
class KeyboardKeeper : public QObject {
public:
    static void keep(QWidget &widget, std::function<QWidget *()> next = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardKeeper(QWidget &widget, std::function<QWidget *()> next);

    QWidget &widget_;
    std::function<QWidget *()> next_;
};

} // namespace corvane::ui
