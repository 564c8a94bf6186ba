#include "CorvaneUI/Views/Window/FrontKeyboard.h"

#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/RunController.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace corvane::ui {

FrontKeyboard::FrontKeyboard(MainWindow &window, WorkspaceView &workspace, Front front,
                             QObject *parent)
    : QObject(parent), window_(window), workspace_(workspace), front_(std::move(front)) {
    window.installEventFilter(this);
    workspace.onSessionShown = [this] { terminalShown(); };
}

FrontKeyboard *FrontKeyboard::attach(MainWindow &window, const RunController &run,
                                     SessionStandInView &standIn, QObject *parent) {
    WorkspaceView &workspace = *window.workspace();
    const QPointer<SessionStandInView> shown(&standIn);
    auto *keyboard = new FrontKeyboard(
        window, workspace,
        {.running =
             [&run, &workspace] {
                 return run.terminalView() == workspace.sessionContent() && !run.exit();
             },
         .sessionView = [shown] { return shown ? shown->keyboardView() : nullptr; }},
        parent);
    standIn.onPreviewShown = [keyboard] { keyboard->sessionViewShown(); };
    return keyboard;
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
    else if (QWidget *view = sessionView())
        view->setFocus(Qt::ActiveWindowFocusReason);
    else if (workspace_.sessionContent() || workspace_.showsStandIn())
        window_.setFocus(Qt::ActiveWindowFocusReason);
}

void FrontKeyboard::terminalShown() {
    if (!window_.isActiveWindow() || !isNowhere(QApplication::focusWidget()))
        return;
    if (QWidget *terminal = takingTerminal())
        terminal->setFocus(Qt::OtherFocusReason);
}

void FrontKeyboard::sessionViewShown() {
    if (!window_.isActiveWindow() || !isNowhere(QApplication::focusWidget()))
        return;
    if (QWidget *view = sessionView())
        view->setFocus(Qt::OtherFocusReason);
}

QWidget *FrontKeyboard::takingTerminal() const {
    QWidget *terminal = workspace_.sessionContent();
    if (!terminal || !terminal->isVisible() || terminal->window() != &window_)
        return nullptr;
    return front_.running && front_.running() ? terminal : nullptr;
}

QWidget *FrontKeyboard::sessionView() const {
    QWidget *view = front_.sessionView ? front_.sessionView() : nullptr;
    return view && view->isVisible() && view->window() == &window_ ? view : nullptr;
}

// A widget that takes no keyboard of its own (the window, a page) holds it only because the
// toolkit put it there.
bool FrontKeyboard::isNowhere(const QWidget *holder) const {
    return !holder || holder == &window_ || !holder->isVisible() || holder->window() != &window_ ||
           holder->focusPolicy() == Qt::NoFocus;
}

} // namespace corvane::ui
