#pragma once

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RemoteHostingEvent.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/SessionSummary.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class RunViews;

// The sessions that a tmux server kept for the application, here and on remote computers: it
// takes them back as runs of the runner, asks this computer's server again while it cannot be
// read, and keeps which computers answered, listed their sessions or fell short. Main thread; it
// reads the runner's table afresh after every await.
class RunHosting : public ObservableObject {
    Q_OBJECT

public:
    using Duration = std::chrono::nanoseconds;
    using Running = RunTable::Running;

    RunHosting(RunnerContext &context, RunTable &table, RunViews &views,
               AgentInstallations &installations, SessionShells &shells,
               const SessionRunnerServices &services, QObject *parent = nullptr);

    // --- Callbacks a window model installs (each holds its model weakly) ---

    std::function<void()> onHostedSurveyed;
    std::function<void(const MachineID &)> onMachineAnswered;

    // --- This computer's server ---

    bool hasSurveyedHostedSessions() const {
        return track(hasSurveyedHostedSessions_, &RunHosting::hasSurveyedHostedSessionsChanged);
    }
    const std::optional<std::string> &hostedShortfall() const {
        return track(hostedShortfall_, &RunHosting::hostedShortfallChanged);
    }
    const std::vector<Duration> &hostedRetryDelays() const { return hostedRetryDelays_; }
    // Executions a server held: they may still run though no run of the table is live.
    const std::unordered_set<ExecutionID> &foundOnServer() const { return foundOnServer_; }
    // Why sessions run without tmux here, when they do; a sentence without its stop.
    std::optional<std::string> hostingNotice() const {
        return track(hostingNotice_, &RunHosting::hostingNoticeChanged);
    }
    void setHostingNotice(std::optional<std::string> notice);

    // Takes back what this computer's server holds; when it could not be read, asks again on
    // the retry schedule until it answers or `stopAskingAgain`.
    QCoro::Task<core::HostedSurvey> adoptHostedSessions();
    void stopAskingAgain();

    // --- Remote computers ---

    QCoro::Task<> handle(RemoteHostingEvent event);
    const std::unordered_set<MachineID> &answeredMachines() const {
        return track(answeredMachines_, &RunHosting::answeredMachinesChanged);
    }
    const std::unordered_set<MachineID> &listedMachines() const {
        return track(listedMachines_, &RunHosting::listedMachinesChanged);
    }
    const std::unordered_map<MachineID, std::string> &hostingShortfalls() const {
        return track(hostingShortfalls_, &RunHosting::hostingShortfallsChanged);
    }
    bool hasAnswered(const MachineID &machine) const;
    bool hasListed(const MachineID &machine) const;

Q_SIGNALS:
    void hasSurveyedHostedSessionsChanged();
    void hostedShortfallChanged();
    void hostingNoticeChanged();
    void answeredMachinesChanged();
    void listedMachinesChanged();
    void hostingShortfallsChanged();

private:
    // What the store holds of an adopted session: its row, or for a session the index does not
    // list yet the name the user gave it.
    struct Stored {
        std::optional<SessionSummary> listed;
        std::optional<std::string> userName;
    };
    static Stored stored(RunnerLauncher &launcher, const SessionKey &key);
    static Running adoptedRun(const SessionKey &key, const Execution &execution,
                              const Stored &stored);
    QCoro::Task<> take(core::HostedSurvey survey);
    void askAgainForHostedSessions();
    QCoro::Task<> askAgain(Token token);
    QCoro::Task<> adoptRemote(core::HostedSurvey survey, MachineID machine);

    RunnerContext &context_;
    RunTable &table_;
    RunViews &views_;
    AgentInstallations &installations_;
    SessionShells &shells_;
    std::shared_ptr<RunnerProcesses> processes_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<Sleeper> sleeper_;
    Background &background_;

    bool hasSurveyedHostedSessions_ = false;
    std::optional<std::string> hostedShortfall_;
    std::vector<Duration> hostedRetryDelays_;
    std::unordered_set<ExecutionID> foundOnServer_;
    std::optional<std::string> hostingNotice_;
    std::unordered_set<MachineID> answeredMachines_;
    std::unordered_set<MachineID> listedMachines_;
    std::unordered_map<MachineID, std::string> hostingShortfalls_;
    TaskSlot hostedRetry_{this};
    bool hostedRetryRunning_ = false;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
