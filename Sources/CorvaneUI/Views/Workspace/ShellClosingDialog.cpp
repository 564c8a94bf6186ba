/*
 * Turns the model's pending closing question into a dialog, and the dialog's answer back into a
 * confirm or a cancel. render() skips a question whose id is already being asked; otherwise it
 * starts the coroutine ask(), which waits for the answer and acts on it only while that question
 * is still the current one.
 */
#include "CorvaneUI/Views/Workspace/ShellClosingDialog.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include <QPointer>

namespace corvane::ui {

namespace {

QCoro::Task<> ask(QPointer<ShellClosingDialog> dialog, QPointer<ShellActions> shellActions,
                  QCoro::Task<std::optional<int>> shown, Uuid question,
                  std::optional<Uuid> *asking) {
    const std::optional<int> answer = co_await std::move(shown);
    // Either object may be deleted during the wait, and `asking` points into the dialog, so
    // nothing is written before this check.
    if (!dialog || !shellActions)
        co_return;
    *asking = std::nullopt;
    ShellActions &actions = *shellActions;
    // A newer question replaced the one answered: it stands.
    const auto &current = actions.closingShells();
    if (!current || current->id != question)
        co_return;
    // Button 0 confirms; button 1 and no answer both cancel, since an empty optional never equals
    // 0.
    if (answer == 0)
        actions.confirmClosingShells();
    else
        actions.cancelClosingShells();
}

} // namespace

ShellClosingDialog::ShellClosingDialog(Ask ask, ShellActions &actions, QObject *parent)
    : QObject(parent), ask_(std::move(ask)), actions_(actions) {
    LiveUpdate::bind(this, [this] { render(); });
}

void ShellClosingDialog::render() {
    const auto &question = actions_.closingShells();
    if (!question || asking_ == question->id || !ask_)
        return;
    const Uuid id = question->id;
    asking_ = id;
    auto shown = ask_(ShellPanePresentation::closingQuestion(question));
    detach(ask(QPointer<ShellClosingDialog>(this), QPointer<ShellActions>(&actions_),
               std::move(shown), id, &asking_),
           "asking before closing terminals");
}

} // namespace corvane::ui
