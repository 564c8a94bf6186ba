#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/RunningElsewherePrompt.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RunActionParts.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/Date.h"
#include "model/ExternalSession.h"
#include "model/ProcessRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// Conversations that run outside the application: which the last survey saw, the question
// before a resume with its choices, views onto the outside runs and taking them over. Main
// thread; it reads the runner's table afresh after every await.
class ElsewhereSessions : public ObservableObject {
    Q_OBJECT

public:
    using Stoppable = core::ExternalSessionPrompt::Stoppable;

    // How taking over a conversation that runs elsewhere ended.
    struct Takeover {
        enum class Kind { resumed, machineDidNotAnswer, ask, notResumed };

        Kind kind = Kind::notResumed;
        std::optional<SessionKey> key;
        std::optional<core::UnansweredMachinePrompt> unanswered;
        std::optional<core::ExternalSessionPrompt> prompt;

        static Takeover resumed(SessionKey key);
        static Takeover machineDidNotAnswer(core::UnansweredMachinePrompt prompt);
        static Takeover ask(core::ExternalSessionPrompt prompt);
        static Takeover notResumed();
    };

    ElsewhereSessions(RunActionParts parts, const SessionRunnerServices &services,
                      QObject *parent = nullptr);

    // What the last survey saw running outside the application; filed by the runner's survey.
    const core::RunningElsewhere &runningElsewhere() const {
        return track(runningElsewhere_, &ElsewhereSessions::runningElsewhereChanged);
    }
    void setRunningElsewhere(core::RunningElsewhere elsewhere);
    bool isRunningElsewhere(const SessionSummary &summary) const;
    bool hasRunningElsewhere() const;

    QCoro::Task<std::optional<core::ExternalSessionPrompt>>
    externalSessions(SessionSummary summary, std::optional<std::filesystem::path> folder);
    QCoro::Task<core::LaunchGuardAnswer> launchGuard(SessionSummary summary,
                                                     std::optional<std::filesystem::path> folder);
    QCoro::Task<std::optional<SessionKey>> openHere(SessionSummary summary, std::string tmuxTarget,
                                                    ProcessRef process,
                                                    std::optional<Stoppable> proof);
    QCoro::Task<Takeover> takeOver(SessionSummary summary,
                                   std::optional<std::filesystem::path> folder,
                                   std::vector<Stoppable> stopping);
    QCoro::Task<std::optional<SessionKey>>
    resumeAlongside(SessionSummary summary, std::optional<std::filesystem::path> folder);

Q_SIGNALS:
    void runningElsewhereChanged();

private:
    bool canProveStart(const ExternalSession &session) const;
    QCoro::Task<std::optional<std::string>> paneAddress(ExternalSession session);
    QCoro::Task<std::vector<core::ExternalSessionPrompt::Action>>
    actions(ExternalSession principal, std::vector<ExternalSession> matches, Date now);
    QCoro::Task<core::LaunchGuardAnswer> answer(ExternalSessionSurvey survey,
                                                SessionSummary summary,
                                                std::optional<std::filesystem::path> folder);
    QCoro::Task<ExternalSessionSurvey> surveyElsewhere(SessionSummary summary);
    QCoro::Task<Takeover> afterRefusedStop(SessionSummary summary,
                                           std::optional<std::filesystem::path> folder,
                                           std::vector<Stoppable> stopping);
    QCoro::Task<Takeover> resumeAfterTakeover(SessionSummary summary,
                                              std::optional<std::filesystem::path> folder);
    std::filesystem::path remoteFolder(const SessionSummary &summary) const;

    RunActionParts parts_;
    std::shared_ptr<RunnerProcesses> processes_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<ForeignPanes> tmux_;
    Background &background_;

    core::RunningElsewhere runningElsewhere_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
