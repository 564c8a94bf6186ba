/*
 * Moves the keyboard to the front session's terminal or preview when it rests nowhere useful, and
 * settles what becomes of keys the window has held back meanwhile. Window activation, a shown
 * session and a shown preview can set the focus; the resulting focusChanged signal reaches
 * keyboardMoved(), which hands the held keys to a running terminal or drops them when another
 * widget takes the keyboard. panesShown() settles the case where no focus change follows.
 * `heldFor_` ties the held keys to one session across these calls.
 */
#include "CorvaneUI/Views/Window/FrontKeyboard.h"

#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace corvane::ui {

FrontKeyboard::FrontKeyboard(MainWindow &window, WorkspaceView &workspace, Front front,
                             QObject *parent)
    : QObject(parent), window_(window), workspace_(workspace), front_(std::move(front)) {
    window.installEventFilter(this);
    workspace.installEventFilter(this);
    workspace.onSessionShown = [this] { terminalShown(); };
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { keyboardMoved(now); });
}

FrontKeyboard *FrontKeyboard::attach(MainWindow &window, const RunController &run,
                                     const WindowTabs &tabs, SessionStandInView &standIn,
                                     QObject *parent) {
    WorkspaceView &workspace = *window.workspace();
    const QPointer<SessionStandInView> shown(&standIn);
    auto *keyboard = new FrontKeyboard(
        window, workspace,
        {.running =
             [&run, &workspace] {
                 // Two nulls would compare equal; takingTerminal() has ruled out a null content
                 // before it asks this.
                 return run.terminalView() == workspace.sessionContent() && !run.exit();
             },
         .sessionView = [shown] { return shown ? shown->keyboardView() : nullptr; },
         .terminalComing =
             [shown, &workspace] {
                 return shown && workspace.showsStandIn() &&
                        (shown->showsStarting() || shown->showsRemoteOverlay());
             },
         .key = [&tabs]() -> std::optional<SessionKey> {
             const auto &front = tabs.openSession();
             return front ? std::optional(front->key()) : std::nullopt;
         }},
        parent);
    standIn.onPreviewShown = [keyboard] { keyboard->sessionViewShown(); };
    return keyboard;
}

bool FrontKeyboard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ && event->type() == QEvent::WindowActivate)
        windowActivated();
    // The workspace is shown with the panes, after what it shows.
    if (watched == &workspace_ && event->type() == QEvent::Show)
        panesShown();
    return QObject::eventFilter(watched, event);
}

// The window is active by now, and the toolkit gives the keyboard back to the widget the window
// last had it in once this returns: a place that is nowhere is taken first.
void FrontKeyboard::windowActivated() {
    if (!isNowhere(window_.focusWidget()))
        return;
    // When neither can take it, the window itself holds the keyboard; isNowhere() counts that as
    // nowhere, so terminalShown() or sessionViewShown() can still move it later.
    if (QWidget *terminal = takingTerminal())
        terminal->setFocus(Qt::ActiveWindowFocusReason);
    else if (QWidget *view = sessionView())
        view->setFocus(Qt::ActiveWindowFocusReason);
    else if (workspace_.sessionContent() || workspace_.showsStandIn())
        window_.setFocus(Qt::ActiveWindowFocusReason);
}

void FrontKeyboard::terminalShown() {
    // A keyboard already in a working place, such as a text field being typed in, is left there.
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

void FrontKeyboard::panesShown() {
    if (!decidesHeldKeys())
        return;
    // A terminal already focused brings no further focusChanged, so its keys are given here. One
    // that is still to come keeps them held.
    QWidget *terminal = takingTerminal();
    if (terminal && QApplication::focusWidget() == terminal)
        giveHeldKeys(*terminal);
    else if (!terminal && !(front_.terminalComing && front_.terminalComing()))
        dropHeldKeys();
}

void FrontKeyboard::keyboardMoved(QWidget *now) {
    if (!now || now->window() != &window_ || !decidesHeldKeys())
        return;
    if (now == takingTerminal())
        giveHeldKeys(*now);
    else if (!isNowhere(now))
        dropHeldKeys();
}

// Keys are held for the session in front as the panes come into view, and for nothing while
// the progress page is still there.
bool FrontKeyboard::decidesHeldKeys() {
    if (!window_.heldKeys().isHolding() || window_.currentPage() != window_.panesPage())
        return false;
    const std::optional<SessionKey> front = front_.key ? front_.key() : std::nullopt;
    // The first check of a hold fixes its session. If A is noted and B comes to the front before
    // A's terminal takes the keys, they are dropped rather than typed into B; having no front
    // session drops them too.
    if (!heldFor_)
        heldFor_ = front;
    if (front && front == heldFor_)
        return true;
    dropHeldKeys();
    return false;
}

void FrontKeyboard::giveHeldKeys(QWidget &terminal) {
    // Cleared so that the next hold notes its own session.
    heldFor_.reset();
    window_.heldKeys().giveTo(terminal);
}

void FrontKeyboard::dropHeldKeys() {
    heldFor_.reset();
    window_.heldKeys().drop();
}

QWidget *FrontKeyboard::takingTerminal() const {
    QWidget *terminal = workspace_.sessionContent();
    if (!terminal || !terminal->isVisible() || terminal->window() != &window_)
        return nullptr;
    // A terminal left showing after its run has exited is not a place for keys.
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
