#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace corvane::ui {

namespace {

constexpr int stopButton = 0;

QCoro::Task<> ask(StopSessionQuestion::Ask ask, QPointer<WindowQuestions> questions,
                  QPointer<TabClosing> closing, AlertSpec spec, ActionTarget asked,
                  std::shared_ptr<bool> asking) {
    std::optional<int> answer = co_await ask(std::move(spec));
    *asking = false;
    if (!questions || !closing)
        co_return;
    // Dismissing the question is not stopping. The answer is about the run the alert named, even
    // when another stop was asked for while it was up.
    closing->answerStopQuestion(asked, answer == stopButton);
    questions->setStoppingSession(std::nullopt);
}

} // namespace

AlertSpec StopSessionQuestion::spec(const SessionTexts::Sources &texts,
                                    const TabClosing &tabClosing, const SessionSummary &session) {
    return {SessionTexts::stopTitle(texts, session),
            tabClosing.stopMessage(),
            {"Stop Process", "Cancel"},
            {stopButton}};
}

void StopSessionQuestion::present(QObject &owner, const Facets &facets) {
    QPointer<WindowQuestions> questions(&facets.questions);
    QPointer<TabClosing> closing(&facets.tabClosing);
    // One question at a time: a session set while one is up waits for its answer.
    auto asking = std::make_shared<bool>(false);
    // The texts are read only while the facets live: the model holds them all.
    LiveUpdate::bind(&owner, [facets, questions, closing, asking] {
        if (!questions || !closing)
            return;
        const std::optional<SessionSummary> session = questions->stoppingSession();
        const std::optional<ActionTarget> &target = questions->stoppingTarget();
        if (!session || !target || *asking || !facets.ask)
            return;
        // The alert's words are fixed once it is up: it waits for what they depend on.
        if (!questions->stoppingQuestionReady())
            return;
        *asking = true;
        detach(ask(facets.ask, questions, closing, spec(facets.texts, *closing, *session), *target,
                   asking),
               "stop question");
    });
}

} // namespace corvane::ui
