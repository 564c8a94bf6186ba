#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane::ui {

WorkspaceView::WorkspaceView(QWidget *parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), empty_(new EmptyStateView),
      sessionPage_(new QWidget), sessionLayout_(new QVBoxLayout(sessionPage_)) {
    sessionLayout_->setContentsMargins(0, 0, 0, 0);
    sessionLayout_->setSpacing(0);
    stack_->addWidget(empty_);
    stack_->addWidget(sessionPage_);
    showEmpty(WorkspacePresentation::emptyAdvice(false, false));
}

void WorkspaceView::showEmpty(const std::string &advice) {
    empty_->set("terminal", WorkspacePresentation::emptyTitle, advice);
    stack_->setCurrentWidget(empty_);
}

void WorkspaceView::showSession(QWidget *content) {
    if (content != content_) {
        if (content_) {
            // Terminal views belong to the runner, which keeps them across windows.
            sessionLayout_->removeWidget(content_);
            content_->hide();
            content_->setParent(nullptr);
        }
        content_ = content;
        if (content_) {
            sessionLayout_->addWidget(content_);
            content_->show();
        }
    }
    stack_->setCurrentWidget(sessionPage_);
}

bool WorkspaceView::showsSession() const {
    return stack_->currentWidget() == sessionPage_;
}

} // namespace corvane::ui
