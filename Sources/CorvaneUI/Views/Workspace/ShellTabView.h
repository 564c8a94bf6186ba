#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/TerminalTheme.h"

#include <QWidget>

#include <string>

class QToolButton;

namespace corvane::ui {

class ShellActions;

// One tab of the shell pane's bar: a button that brings the shell to the front, and a 14 by 14
// point slot for its close button, which shows on the front tab and under the pointer.
class ShellTabView : public QWidget {
public:
    // Its help is worded from `texts`; its buttons go to `actions`.
    ShellTabView(SessionTexts::Sources texts, ShellActions &actions, QWidget *parent = nullptr);

    void present(const Execution &shell, const std::string &title, bool isFront,
                 const TerminalTheme &theme);
    bool isFront() const { return isFront_; }
    QToolButton *selectButton() const { return select_; }
    QToolButton *closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showClose();

    SessionTexts::Sources texts_;
    ShellActions &actions_;
    ExecutionID shell_;
    bool isFront_ = false;
    bool isHovering_ = false;
    QColor highlight_;
    QToolButton *select_;
    QWidget *closeSlot_;
    QToolButton *close_;
};

} // namespace corvane::ui
