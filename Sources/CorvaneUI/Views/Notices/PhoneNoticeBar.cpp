/*
 * Each update works out the one notice the window wants, compares it with the one on show, and
 * builds a new inner bar only when the two differ.
 */
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"

#include <QVBoxLayout>

namespace corvane::ui {

PhoneNoticeBar::PhoneNoticeBar(Window window, QWidget *parent)
    : QWidget(parent), window_(std::move(window)), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("phoneNoticeBar"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    LiveUpdate::bind(this, [this] { render(); });
}

void PhoneNoticeBar::render() {
    std::optional<Shown> wanted;
    // The waiting question wins over the one-time notice. A notice owed without a text leaves
    // nothing wanted, so the bar hides.
    if (window_.questionWaits())
        wanted = Shown{waitingText, true};
    else if (window_.showsNotice())
        if (auto text = window_.noticeText())
            wanted = Shown{*text, false};
    setVisible(wanted.has_value());
    if (wanted == shown_)
        return;
    shown_ = wanted;
    // Deleting the old bar also takes it out of the column, so the new one does not stack below
    // it.
    delete bar_;
    bar_ = nullptr;
    if (!wanted)
        return;
    std::function<void()> dismiss;
    if (!wanted->opensSettings)
        dismiss = window_.dismissNotice;
    bar_ = makePhoneConsoleNoticeBar(wanted->message, wanted->opensSettings, window_.openSettings,
                                     std::move(dismiss));
    bar_->setParent(this);
    column_->addWidget(bar_);
}

} // namespace corvane::ui
