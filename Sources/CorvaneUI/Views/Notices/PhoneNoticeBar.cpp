#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/WindowModel/AppModel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {

PhoneNoticeBar::PhoneNoticeBar(AppModel &app, QWidget *parent)
    : QWidget(parent), app_(app), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("phoneNoticeBar"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    LiveUpdate::bind(this, [this] { render(); });
}

void PhoneNoticeBar::render() {
    std::optional<Shown> wanted;
    if (app_.phoneQuestionWaits())
        wanted = Shown{waitingText, true};
    else if (app_.showsPhoneNotice())
        if (auto text = app_.phoneNoticeText())
            wanted = Shown{*text, false};
    setVisible(wanted.has_value());
    if (wanted == shown_)
        return;
    shown_ = wanted;
    delete bar_;
    bar_ = nullptr;
    if (!wanted)
        return;
    QPointer<AppModel> model(&app_);
    auto openSettings = [model] {
        if (model && model->context().showSettings)
            model->context().showSettings("phone");
    };
    std::function<void()> dismiss;
    if (!wanted->opensSettings)
        dismiss = [model] {
            if (model)
                model->dismissPhoneNotice();
        };
    bar_ = makePhoneConsoleNoticeBar(wanted->message, wanted->opensSettings, openSettings,
                                     std::move(dismiss));
    bar_->setParent(this);
    column_->addWidget(bar_);
}

} // namespace corvane::ui
