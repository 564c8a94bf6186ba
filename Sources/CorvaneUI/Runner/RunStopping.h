#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/RunningElsewherePrompt.h"
#include "CorvaneUI/App/QuitPrompt.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/Log.h"
#include "model/SessionKey.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class RunHosting;
class RunReports;
class RunViews;

// Stopping the runner's runs and waiting for their ends, releasing what ended runs hold, and
// quitting. It keeps the proof of the process each view onto a pane of the person's own shows:
// such a process is signalled only when the proof still holds. Main thread; it finds a run
// again by key and execution after every await.
class RunStopping : public ObservableObject {
    Q_OBJECT

public:
    using Duration = std::chrono::nanoseconds;
    using Running = RunTable::Running;
    using Stoppable = core::ExternalSessionPrompt::Stoppable;

    static constexpr std::chrono::seconds defaultStopTimeout{10};

    RunStopping(RunnerContext &context, RunTable &table, RunViews &views, RunReports &reports,
                RunHosting &hosting, AgentInstallations &installations, SessionShells &shells,
                const SessionRunnerServices &services, QObject *parent = nullptr);

    // Saves the windows before the application ends; installed by a window model, which it
    // holds weakly.
    std::function<QCoro::Task<>()> onQuitting;

    // How long a stop waits for the run to end.
    Duration stopTimeout() const { return track(stopTimeout_, &RunStopping::stopTimeoutChanged); }
    void setStopTimeout(Duration timeout);
    bool isStoppingAllToQuit() const {
        return track(isStoppingAllToQuit_, &RunStopping::isStoppingAllToQuitChanged);
    }

    // --- The proofs of the processes views show ---

    void keepViewProof(const ExecutionID &view, Stoppable proof);
    void dropViewProof(const ExecutionID &view);

    // --- Stopping and waiting ---

    bool canStop(const Running &run) const;
    bool mayStillRun(const ExecutionID &execution) const;
    QCoro::Task<bool> stopAndWait(SessionKey key);
    QCoro::Task<> stop(SessionKey key, core::StopMode mode);
    QCoro::Task<> waitForEnd(SessionKey key, ExecutionID id, Duration within);
    QCoro::Task<> closeView(SessionKey key);
    QCoro::Task<bool> stopRemoteView(Running run);
    QCoro::Task<> stopAll();
    QCoro::Task<> stopSessionsThatEndWithTheApp();
    // Logs each execution a stop of everything could not reach, so that none is left running
    // unsaid.
    static void logUnreached(const std::vector<Execution> &unreached, const Logger &log);
    QCoro::Task<> releaseEndedSessions();
    // Lets go of an ended run (a live one is kept): its terminal, stream and attach command, and
    // for `Forget::run` its turns, its view proof and its line in the table. Everything but the
    // process record's discard happens before the one await, so that nothing sees the run half
    // let go in between.
    QCoro::Task<> forget(SessionKey key, RunnerContext::Forget what = RunnerContext::Forget::run);

    // --- Quitting ---

    std::optional<QuitPrompt> quitPrompt() const;
    // Whether the application may terminate.
    QCoro::Task<bool> quit(QuitPrompt::Choice choice);

Q_SIGNALS:
    void isStoppingAllToQuitChanged();
    void stopTimeoutChanged();

private:
    bool sameRunLive(const SessionKey &key, const ExecutionID &id) const;
    QCoro::Task<> stopProcess(Running run, core::StopMode mode);
    QCoro::Task<> stopEverything(bool includingHosted);

    RunnerContext &context_;
    RunTable &table_;
    RunViews &views_;
    RunReports &reports_;
    RunHosting &hosting_;
    AgentInstallations &installations_;
    SessionShells &shells_;
    std::shared_ptr<RunnerProcesses> processes_;
    std::shared_ptr<RunnerTerminals> terminals_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<const WallClock> clock_;
    std::shared_ptr<Sleeper> sleeper_;
    Background &background_;

    std::unordered_map<ExecutionID, Stoppable> viewProofs_;
    bool isStoppingAllToQuit_ = false;
    Duration stopTimeout_ = defaultStopTimeout;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
