#include "CorvaneUI/Views/Window/FrontKeyboard.h"

#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corvane::ui {

FrontKeyboard::FrontKeyboard(QWidget &window, WorkspaceView &workspace,
                             std::function<bool()> running, QObject *parent)
    : QObject(parent), window_(window), workspace_(workspace), running_(std::move(running)) {
    window.installEventFilter(this);
    workspace.onSessionShown = [this] { terminalShown(); };
}

bool FrontKeyboard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ && event->type() == QEvent::WindowActivate)
        windowActivated();
    return QObject::eventFilter(watched, event);
}

// The window is active by now, and the toolkit gives the keyboard back to the widget the window
// last had it in once this returns: a place that is nowhere is taken first.
void FrontKeyboard::windowActivated() {
    if (!isNowhere(window_.focusWidget()))
        return;
    if (QWidget *terminal = takingTerminal())
        terminal->setFocus(Qt::ActiveWindowFocusReason);
    else if (workspace_.sessionContent() || workspace_.showsStandIn())
        window_.setFocus(Qt::ActiveWindowFocusReason);
}

void FrontKeyboard::terminalShown() {
    if (!window_.isActiveWindow() || !isNowhere(QApplication::focusWidget()))
        return;
    if (QWidget *terminal = takingTerminal())
        terminal->setFocus(Qt::OtherFocusReason);
}

QWidget *FrontKeyboard::takingTerminal() const {
    QWidget *terminal = workspace_.sessionContent();
    if (!terminal || !terminal->isVisible() || terminal->window() != &window_)
        return nullptr;
    return running_ && running_() ? terminal : nullptr;
}

bool FrontKeyboard::isNowhere(const QWidget *holder) const {
    return !holder || holder == &window_ || !holder->isVisible() || holder->window() != &window_;
}

} // namespace corvane::ui
