#pragma once

#include "CorvaneUI/Platform/Announcer.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace corvane::ui {

class WorkspaceFiles;

// The bar in which the user types where the front editor should go: a line, or a line and a
// column. It lies over the editor header while the workspace shows it, covering it with its own
// ground, its controls in the middle. A location goes to
// the workspace, which moves the editor and hides the bar; anything else is refused on the spot
// with a beep, a spoken hint and a written one, the bar staying open for a correction.
class GoToLineField : public QWidget {
public:
    static constexpr const char *hint = "Enter a line, like 12 or 12:5";
    static constexpr const char *shortHint = "Like 12 or 12:5";

    GoToLineField(WorkspaceFiles &files, Announcer announce, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    bool showsHint() const;
    // Empty text, no hint, the keyboard in the field: each showing starts afresh.
    void start();
    // The keyboard back into the field, the text kept.
    void refocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int inset = 8;
    static constexpr int spacing = 6;

    void go();
    void fitHint();

    WorkspaceFiles &files_;
    Announcer announce_;
    QLineEdit *field_;
    QLabel *hint_;
    QLabel *icon_;
};

} // namespace corvane::ui
