#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Workspace/SessionTexts.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace corvane::ui {

namespace {

constexpr int stopButton = 0;

QCoro::Task<> ask(QPointer<AppModel> model, AlertSpec spec, std::shared_ptr<bool> asking) {
    const auto ask = model->context().ask;
    std::optional<int> answer = co_await ask(std::move(spec));
    *asking = false;
    if (!model)
        co_return;
    // Dismissing the question is not stopping.
    model->tabClosing().answerStopQuestion(answer == stopButton);
    model->questions().setStoppingSession(std::nullopt);
}

} // namespace

AlertSpec StopSessionQuestion::spec(AppModel &app, const SessionSummary &session) {
    return {SessionTexts::stopTitle(SessionTexts::sourcesOf(app), session),
            app.tabClosing().stopMessage(),
            {"Stop Process", "Cancel"}};
}

void StopSessionQuestion::present(QObject &owner, AppModel &app) {
    QPointer<AppModel> model(&app);
    // One question at a time: a session set while one is up waits for its answer.
    auto asking = std::make_shared<bool>(false);
    LiveUpdate::bind(&owner, [model, asking] {
        if (!model)
            return;
        const std::optional<SessionSummary> session = model->questions().stoppingSession();
        if (!session || *asking || !model->context().ask)
            return;
        *asking = true;
        detach(ask(model, spec(*model, *session), asking), "stop question");
    });
}

} // namespace corvane::ui
