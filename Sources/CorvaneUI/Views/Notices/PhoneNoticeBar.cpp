#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/WindowModel/AppModel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {

PhoneNoticeBar::Window
PhoneNoticeBar::windowOf(AppModel &app, std::function<void(const std::string &tab)> showSettings) {
    QPointer<AppModel> model(&app);
    return {.questionWaits = [model] { return model && model->phoneQuestionWaits(); },
            .showsNotice = [model] { return model && model->showsPhoneNotice(); },
            .noticeText = [model] { return model ? model->phoneNoticeText() : std::nullopt; },
            .dismissNotice =
                [model] {
                    if (model)
                        model->dismissPhoneNotice();
                },
            .openSettings =
                [model, showSettings = std::move(showSettings)] {
                    if (model && showSettings)
                        showSettings("phone");
                }};
}

PhoneNoticeBar::PhoneNoticeBar(Window window, QWidget *parent)
    : QWidget(parent), window_(std::move(window)), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("phoneNoticeBar"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    LiveUpdate::bind(this, [this] { render(); });
}

void PhoneNoticeBar::render() {
    std::optional<Shown> wanted;
    if (window_.questionWaits())
        wanted = Shown{waitingText, true};
    else if (window_.showsNotice())
        if (auto text = window_.noticeText())
            wanted = Shown{*text, false};
    setVisible(wanted.has_value());
    if (wanted == shown_)
        return;
    shown_ = wanted;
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
