#include "CorvaneUI/Views/Workspace/SessionWorkspace.h"

#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Workspace/TerminalSlot.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

namespace corvane::ui {

SessionWorkspace::SessionWorkspace(QWidget *parent)
    : QWidget(parent), split_(new EditorSplit(shellMinimumWidth, shellResetFraction)),
      content_(new QWidget), contentLayout_(new QVBoxLayout(content_)),
      bannerDivider_(new Divider) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    contentLayout_->addWidget(bannerDivider_);
    bannerDivider_->hide();
    // The terminal and what may lie over it or stand in for it share one cell.
    auto *holder = new QWidget;
    terminalArea_ = new QGridLayout(holder);
    terminalArea_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->addWidget(holder, 1);
    split_->setPrimary(content_);
    terminal_ = new TerminalSlot(*terminalArea_, this);
    terminal_->onShown = [this] {
        if (onTerminalShown)
            onTerminalShown();
    };
}

SessionWorkspace::~SessionWorkspace() {
    // A closing window would delete the terminal it shows with its other children; the
    // terminal's run still has its output to show in the next window.
    releaseKeyboard();
    terminal_->hold(nullptr);
}

QWidget *SessionWorkspace::terminal() const {
    return terminal_->terminal();
}

// Hidden with the keyboard, the terminal would hand it to the next widget of the focus chain (the
// sidebar's fold button), where typed keys reach no program: the window holds it instead, for
// the terminal that comes next.
void SessionWorkspace::releaseKeyboard() {
    QWidget *shown = terminal_->holdsHere() ? terminal_->terminal() : nullptr;
    QWidget *holder = QApplication::focusWidget();
    if (shown && holder && (holder == shown || shown->isAncestorOf(holder)))
        window()->setFocus(Qt::OtherFocusReason);
}

void SessionWorkspace::showTerminal(QWidget *terminal) {
    if (terminal != terminal_->terminal())
        releaseKeyboard();
    terminal_->hold(terminal);
    terminal_->setShown(!standsIn_);
}

void SessionWorkspace::setBanner(QWidget *banner) {
    banner_ = banner;
    contentLayout_->insertWidget(0, banner_);
    banner_->installEventFilter(this);
    showDivider();
}

void SessionWorkspace::showDivider() {
    bannerDivider_->setVisible(banner_ && !banner_->isHidden());
}

void SessionWorkspace::setOverlay(QWidget *overlay) {
    terminalArea_->addWidget(overlay, 0, 0);
    overlay->raise();
}

void SessionWorkspace::setStandIn(QWidget *standIn) {
    if (standIn == standIn_)
        return;
    if (standIn_) {
        terminalArea_->removeWidget(standIn_);
        standIn_->hide();
    }
    standIn_ = standIn;
    if (standIn_) {
        terminalArea_->addWidget(standIn_, 0, 0);
        standIn_->setVisible(standsIn_);
    }
    showStandIn(standsIn_);
}

void SessionWorkspace::showStandIn(bool shown) {
    standsIn_ = shown && standIn_;
    if (standIn_)
        standIn_->setVisible(standsIn_);
    terminal_->setShown(!standsIn_);
}

void SessionWorkspace::setShellPane(QWidget *pane) {
    shellPane_ = pane;
    split_->setSecondary(pane);
}

void SessionWorkspace::showShellPane(bool shown, WorkspacePlacement placement, double fraction) {
    split_->place(shown, placement, fraction);
}

bool SessionWorkspace::showsShellPane() const {
    return shellPane_ && !shellPane_->isHidden();
}

bool SessionWorkspace::eventFilter(QObject *watched, QEvent *event) {
    if (watched == banner_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        showDivider();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
