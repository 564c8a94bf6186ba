#include "CorvaneUI/Views/Workspace/ShellClosingDialog.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include <QPointer>

namespace corvane::ui {

namespace {

QCoro::Task<> ask(QPointer<ShellClosingDialog> dialog, QPointer<AppModel> app, AlertSpec spec,
                  Uuid question, std::optional<Uuid> *asking) {
    auto shown = app->context().ask(std::move(spec));
    const std::optional<int> answer = co_await std::move(shown);
    if (!dialog || !app)
        co_return;
    *asking = std::nullopt;
    ShellActions &actions = app->shellActions();
    // A newer question replaced the one answered: it stands.
    const auto &current = actions.closingShells();
    if (!current || current->id != question)
        co_return;
    if (answer == 0)
        actions.confirmClosingShells();
    else
        actions.cancelClosingShells();
}

} // namespace

ShellClosingDialog::ShellClosingDialog(AppModel &app, QObject *parent)
    : QObject(parent), app_(app) {
    LiveUpdate::bind(this, [this] { render(); });
}

void ShellClosingDialog::render() {
    const auto &question = app_.shellActions().closingShells();
    if (!question || asking_ == question->id || !app_.context().ask)
        return;
    asking_ = question->id;
    const auto asked = ShellPanePresentation::closingQuestion(question);
    detach(ask(QPointer<ShellClosingDialog>(this), QPointer<AppModel>(&app_),
               AlertSpec{asked.title, asked.message, asked.buttons}, question->id, &asking_),
           "asking before closing terminals");
}

} // namespace corvane::ui
