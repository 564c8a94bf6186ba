#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Common/LayerFade.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Workspace/SessionWorkspace.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace corvane::ui {

WorkspaceView::WorkspaceView(QWidget *parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), topDivider_(new Divider),
      mainArea_(new QWidget), stack_(new QStackedLayout), blank_(new QWidget),
      empty_(new EmptyStateView), session_(new SessionWorkspace),
      files_(new FilesWorkspace(session_)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(topDivider_);
    topDivider_->hide();
    column_->addWidget(mainArea_, 1);
    // The overview lies over the pages rather than among them, so that it can fade out over the
    // page that took its place.
    auto *area = new QVBoxLayout(mainArea_);
    area->setContentsMargins(0, 0, 0, 0);
    auto *layered = new QWidget;
    area->addWidget(layered);
    layers_ = new QStackedLayout(layered);
    layers_->setStackingMode(QStackedLayout::StackAll);
    auto *pages = new QWidget;
    pages->setLayout(stack_);
    layers_->addWidget(pages);
    overviewFade_ = std::make_unique<LayerFade>(*layers_);
    session_->onTerminalShown = [this] {
        if (onSessionShown)
            onSessionShown();
    };
    stack_->addWidget(empty_);
    stack_->addWidget(files_);
    stack_->addWidget(blank_);
    showEmpty(WorkspacePresentation::emptyAdvice(false, false));
}

WorkspaceView::~WorkspaceView() {
    if (overview_)
        releaseOverview(*overview_);
}

void WorkspaceView::showEmpty(const std::string &advice) {
    empty_->set("terminal", WorkspacePresentation::emptyTitle, advice);
    leaveOverview();
    wantsSession_ = false;
    showPage();
}

void WorkspaceView::releaseOverview(QWidget &grid) {
    layers_->removeWidget(&grid);
    grid.hide();
    grid.setParent(nullptr);
}

void WorkspaceView::leaveOverview() {
    if (!overview_)
        return;
    QWidget &grid = *std::exchange(overview_, nullptr);
    overviewFade_->out(grid, overviewFadeMilliseconds_);
    releaseOverview(grid);
}

void WorkspaceView::showOverview(QWidget *grid, int fadeMilliseconds, bool fadesIn) {
    overviewFadeMilliseconds_ = fadeMilliseconds;
    if (grid != overview_) {
        if (overview_)
            releaseOverview(*overview_);
        overview_ = grid;
        layers_->addWidget(grid);
        layers_->setCurrentWidget(grid);
        grid->show();
        if (fadesIn)
            overviewFade_->in(*grid, fadeMilliseconds);
        else
            overviewFade_->stop();
    }
    // The session goes at once: the grid fades in over the layout it ends in.
    session_->showTerminal(nullptr);
    wantsSession_ = false;
    showPage();
}

void WorkspaceView::showSession(QWidget *content) {
    leaveOverview();
    session_->showTerminal(content);
    wantsSession_ = true;
    showPage();
}

void WorkspaceView::showPage() {
    // The stand-in takes the terminal's place in the session's content, so that the file panel,
    // the editor and the shells stand beside a preview as they do beside a terminal.
    const bool standsIn = !wantsSession_ && standIn_ && !overview_;
    session_->showStandIn(standsIn);
    if (overview_)
        stack_->setCurrentWidget(blank_);
    else
        stack_->setCurrentWidget(wantsSession_ || standsIn ? static_cast<QWidget *>(files_)
                                                           : static_cast<QWidget *>(empty_));
    placeNotice();
}

void WorkspaceView::setNotice(QWidget *notice) {
    notice_ = notice;
    placeNotice();
}

void WorkspaceView::placeNotice() {
    if (!notice_)
        return;
    QWidget *host = stack_->currentWidget() == files_ ? session_ : mainArea_;
    if (notice_->parentWidget() == host)
        return;
    // Last among the host's children, over all of them.
    const bool shown = !notice_->isHidden();
    notice_->setParent(host);
    notice_->setVisible(shown);
}

void WorkspaceView::setTopRow(QWidget *row) {
    delete topRow_;
    topRow_ = row;
    if (topRow_)
        column_->insertWidget(0, topRow_);
    setTopRowShown(topRowShown_);
}

void WorkspaceView::setTopRowShown(bool shown) {
    topRowShown_ = shown;
    // Absent rather than empty: without tabs the row takes no room.
    if (topRow_)
        topRow_->setVisible(shown);
    topDivider_->setVisible(shown && topRow_);
}

bool WorkspaceView::showsTopRow() const {
    return topRowShown_ && topRow_;
}

void WorkspaceView::setStandIn(QWidget *standIn) {
    standIn_ = standIn;
    session_->setStandIn(standIn);
    showPage();
}

bool WorkspaceView::showsStandIn() const {
    return stack_->currentWidget() == files_ && session_->showsStandIn();
}

QWidget *WorkspaceView::sessionContent() const {
    return session_->terminal();
}

} // namespace corvane::ui
