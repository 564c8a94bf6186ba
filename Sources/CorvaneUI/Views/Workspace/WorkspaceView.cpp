#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include <QFrame>
#include <QGridLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QFrame *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

WorkspaceView::WorkspaceView(QWidget *parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), topDivider_(divider()),
      stack_(new QStackedLayout), empty_(new EmptyStateView), sessionPage_(new QWidget),
      sessionLayout_(new QVBoxLayout(sessionPage_)), standInPage_(new QWidget) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(topDivider_);
    column_->addLayout(stack_, 1);
    topDivider_->hide();
    sessionLayout_->setContentsMargins(0, 0, 0, 0);
    sessionLayout_->setSpacing(0);
    // The terminal and what may lie over it share one cell.
    terminalArea_ = new QGridLayout;
    terminalArea_->setContentsMargins(0, 0, 0, 0);
    sessionLayout_->addLayout(terminalArea_, 1);
    auto *standInLayout = new QVBoxLayout(standInPage_);
    standInLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(empty_);
    stack_->addWidget(sessionPage_);
    stack_->addWidget(standInPage_);
    showEmpty(WorkspacePresentation::emptyAdvice(false, false));
}

void WorkspaceView::showEmpty(const std::string &advice) {
    empty_->set("terminal", WorkspacePresentation::emptyTitle, advice);
    wantsSession_ = false;
    showPage();
}

void WorkspaceView::showSession(QWidget *content) {
    if (content != content_) {
        if (content_) {
            // Terminal views belong to the runner, which keeps them across windows.
            terminalArea_->removeWidget(content_);
            content_->hide();
            content_->setParent(nullptr);
        }
        content_ = content;
        if (content_) {
            terminalArea_->addWidget(content_, 0, 0);
            content_->show();
            content_->lower();
        }
    }
    wantsSession_ = true;
    showPage();
}

void WorkspaceView::showPage() {
    if (wantsSession_)
        stack_->setCurrentWidget(sessionPage_);
    else if (standIn_)
        stack_->setCurrentWidget(standInPage_);
    else
        stack_->setCurrentWidget(empty_);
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

void WorkspaceView::setBanner(QWidget *banner) {
    sessionLayout_->insertWidget(0, banner);
}

void WorkspaceView::setSessionOverlay(QWidget *overlay) {
    terminalArea_->addWidget(overlay, 0, 0);
    overlay->raise();
}

void WorkspaceView::setStandIn(QWidget *standIn) {
    if (standIn == standIn_) {
        showPage();
        return;
    }
    if (standIn_) {
        standInPage_->layout()->removeWidget(standIn_);
        standIn_->hide();
    }
    standIn_ = standIn;
    if (standIn_) {
        standInPage_->layout()->addWidget(standIn_);
        standIn_->show();
    }
    showPage();
}

bool WorkspaceView::showsSession() const {
    return stack_->currentWidget() == sessionPage_;
}

bool WorkspaceView::showsStandIn() const {
    return stack_->currentWidget() == standInPage_;
}

bool WorkspaceView::showsTopRow() const {
    return topRowShown_ && topRow_;
}

} // namespace corvane::ui
