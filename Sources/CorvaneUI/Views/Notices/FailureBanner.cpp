#include "CorvaneUI/Views/Notices/FailureBanner.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {

FailureBanner::FailureBanner(QWidget *parent)
    : QWidget(parent), message_(new QLabel), suggestion_(new QLabel) {
    // The orange strip, and under it the divider its places follow it with: in the window's
    // notice column and in the session list alike.
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(true);
    QPalette tinted = strip->palette();
    tinted.setColor(QPalette::Window, QColor(255, 149, 0, 38));
    strip->setPalette(tinted);
    stack->addWidget(strip);
    stack->addWidget(new Divider);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    auto *mark = new QLabel;
    mark->setPixmap(Icons::tinted("exclamationmark.triangle.fill", 12, QColor(255, 149, 0)));
    line->addWidget(mark);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    // The message in the caption size at medium weight, the advice a step smaller.
    QFont caption = message_->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1));
    caption.setWeight(QFont::Medium);
    message_->setFont(caption);
    line->addWidget(message_, 1);
    column->addLayout(line);
    suggestion_->setWordWrap(true);
    suggestion_->setTextFormat(Qt::PlainText);
    suggestion_->setForegroundRole(QPalette::PlaceholderText);
    QFont smaller = suggestion_->font();
    smaller.setPointSizeF(std::max(7.0, smaller.pointSizeF() - 1.5));
    suggestion_->setFont(smaller);
    column->addWidget(suggestion_);
}

void FailureBanner::present(const CorvaneError &error) {
    present(error.userMessage(), error.recoverySuggestion());
}

void FailureBanner::present(const std::string &userMessage,
                            const std::optional<std::string> &suggestion) {
    message_->setText(toQString(userMessage));
    suggestion_->setText(suggestion ? toQString(*suggestion) : QString());
    suggestion_->setVisible(suggestion.has_value());
    setAccessibleName(message_->text());
    show();
}

// Made inside its parent, so that its hidden state is its own from the start.
FailureBanner *FailureBanner::forWindow(WindowQuestions &questions, QWidget *parent) {
    auto *banner = new FailureBanner(parent);
    QPointer<WindowQuestions> asked(&questions);
    banner->hide();
    LiveUpdate::bind(banner, [banner, asked] {
        const auto *failure = asked ? &asked->launchFailure() : nullptr;
        if (failure && *failure)
            banner->present(**failure);
        else
            banner->hide();
    });
    return banner;
}

} // namespace corvane::ui
