#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"
#include "CorvaneUI/Views/Workspace/TerminalSlot.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// The computer whose tmux or connection holds the shell; none on this computer.
std::optional<std::string> machineOf(const Execution &shell) {
    using Kind = ExecutionHost::Kind;
    const ExecutionHost &host = shell.host();
    const bool remote = host.kind() == Kind::remoteTmux || host.kind() == Kind::remoteForeignTmux ||
                        host.kind() == Kind::remoteDirect;
    if (!remote || !host.machine())
        return std::nullopt;
    return host.machine()->rawValue();
}

} // namespace

ShellPaneView::ShellPaneView(const Facets &facets, QWidget *parent)
    : QWidget(parent), facets_(facets),
      bar_(new ShellTabBarView(facets.texts, facets.actions, facets.layout)),
      content_(new QStackedLayout), placeholder_(new QWidget), terminalPage_(new QWidget),
      terminalArea_(new QGridLayout(terminalPage_)),
      terminal_(new TerminalSlot(*terminalArea_, this)),
      overlay_(new RemoteOverlayView(facets.texts, facets.run, true)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    column->addLayout(content_, 1);

    // Until the shell's terminal is connected: a spinner on the colour the terminal will have.
    placeholder_->setAutoFillBackground(true);
    placeholder_->setAccessibleName(QString::fromUtf8(ShellPanePresentation::startingLabel));
    placeholder_->setMinimumSize(0, 0);
    auto *centre = new QVBoxLayout(placeholder_);
    centre->addWidget(new BusySpinner(QString::fromUtf8(ShellPanePresentation::startingLabel)), 0,
                      Qt::AlignCenter);

    terminalArea_->setContentsMargins(0, 0, 0, 0);
    terminalArea_->addWidget(overlay_, 0, 0);
    overlay_->hide();
    content_->addWidget(placeholder_);
    content_->addWidget(terminalPage_);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { noteKeyboard(now); });
}

void ShellPaneView::showShells(const SessionKey &owner, const SessionSummary &session) {
    const bool sameOwner = owner_ == owner;
    owner_ = owner;
    session_ = session;
    bar_->setOwner(owner);
    if (sameOwner && live_)
        return;
    delete live_;
    live_ = new QObject(this);
    LiveUpdate::bind(live_, [this] { render(); });
}

bool ShellPaneView::showsPlaceholder() const {
    return content_->currentWidget() == placeholder_;
}

bool ShellPaneView::holds(const QWidget *widget) const {
    const QWidget *terminal = terminal_->terminal();
    return terminal && widget && (widget == terminal || terminal->isAncestorOf(widget));
}

// The window's own keyboard, which it keeps while another window (a question) is in front.
bool ShellPaneView::hasKeyboard() const {
    return holds(window()->focusWidget());
}

bool ShellPaneView::hadKeyboard() const {
    return hasKeyboard() || (keyboardShell_ && !window()->focusWidget());
}

// The keyboard moved to `now`. Moving to nothing, or to another window, the window keeps it
// where it was.
void ShellPaneView::noteKeyboard(QWidget *now) {
    if (!now || now->window() != window())
        return;
    keyboardShell_ = holds(now) ? placedShell_ : std::nullopt;
}

ShellPaneView::~ShellPaneView() {
    // A closing window would delete it with its other children while the shell lives on.
    place(nullptr, std::nullopt);
}

void ShellPaneView::place(QWidget *terminal, std::optional<ExecutionID> shell) {
    placedShell_ = terminal ? std::move(shell) : std::nullopt;
    // Shell terminals belong to the registry, which keeps them while the shell lives.
    terminal_->hold(terminal);
}

// The shell whose terminal had the keyboard went (it ended or was closed): the keyboard goes to
// what stands in its place, the shell now in front, or the session's own terminal once the
// pane closes. Hidden, the terminal lost it to whatever came next, or to nothing.
void ShellPaneView::keepKeyboard() {
    if (QWidget *terminal = terminal_->terminal()) {
        terminal->setFocus(Qt::OtherFocusReason);
        keyboardShell_ = placedShell_;
        return;
    }
    SessionShells *shells = facets_.actions.shells();
    const bool closes = !shells || !owner_ || !shells->isShowing(*owner_);
    if (!closes)
        return; // the shell now in front takes it once its terminal is connected
    keyboardShell_.reset();
    if (facets_.actions.focusTerminal)
        facets_.actions.focusTerminal();
}

void ShellPaneView::render() {
    SessionShells *shells = facets_.actions.shells();
    const auto front = shells && owner_ ? shells->frontShell(*owner_) : std::nullopt;
    auto *terminal = front ? qobject_cast<QWidget *>(shells->terminalView(front->id())) : nullptr;
    const TerminalTheme shade =
        shells && owner_ ? shells->shellShade(*owner_) : TerminalTheme::corvaneDark().shellShade();
    QPalette ground = placeholder_->palette();
    ground.setColor(QPalette::Window, colorOf(shade.background));
    ground.setColor(QPalette::WindowText, colorOf(shade.foreground));
    placeholder_->setPalette(ground);
    // Read before the terminal of a shell that went is taken away: that moves the keyboard on.
    const std::optional<ExecutionID> before = placedShell_;
    const bool hadKeyboard = this->hadKeyboard();
    const bool sameOwner = placedFor_ == owner_;
    place(terminal, front ? std::optional(front->id()) : std::nullopt);
    placedFor_ = owner_;
    if (hadKeyboard && sameOwner && placedShell_ != before)
        keepKeyboard();
    if (!terminal) {
        overlay_->hide();
        content_->setCurrentWidget(placeholder_);
        return;
    }
    content_->setCurrentWidget(terminalPage_);
    const auto overlay = SessionTexts::shellOverlay(facets_.texts, front->execution);
    if (overlay && session_)
        overlay_->present(*session_, *overlay);
    overlay_->setVisible(overlay.has_value());
    if (overlay)
        overlay_->raise();
    if (auto *view = qobject_cast<CorvaneTerminalView *>(terminal)) {
        view->setRefusesInput(overlay.has_value());
        view->machine = machineOf(front->execution);
        TerminalLinks &links = facets_.links;
        view->openLink = links.linkOpener(front->id());
        view->refuseDrop = links.dropRefusal(front->id());
    }
    // The model asks for the keyboard; once the terminal has it, the request is done.
    const auto &wanted = facets_.actions.shellToFocus();
    if (wanted && *wanted == front->id()) {
        terminal->setFocus(Qt::OtherFocusReason);
        facets_.actions.shellTookFocus(front->id());
    }
}

} // namespace corvane::ui
