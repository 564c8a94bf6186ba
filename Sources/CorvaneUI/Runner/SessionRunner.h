#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/LaunchRequest.h"
#include "CorvaneUI/Runner/RemoteHostingEvent.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerPartTypes.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "model/CorvaneError.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/ExternalSession.h"
#include "model/Log.h"
#include "model/MachineID.h"
#include "model/ProcessRef.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderInstance.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"
#include "model/WallClock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class UsageCounters;

// The one object of the application that knows which agent sessions it runs: it launches,
// adopts and views them, follows their ends, activity and reports, and stops them. It owns the
// table of runs (`table()`), which ties its collaborators together: the terminal views
// (`views()`), the agent installations (`installations()`), the phone console's side of the runs
// (`console()`), the sessions a tmux server kept (`hosting()`), the stopping of runs and quitting
// (`stopping()`), the conversations that run outside the application (`elsewhere()`), the runs'
// reports and unread turns (`reports()`), the launches with their failure shown (`launching()`)
// the survey of what the runs do (`survey()`), what the window reads of the runs (`lookup()`) and
// resuming and restarting (`resuming()`). It makes these parts one after another
// (views, installations, reports, launching, hosting, stopping, elsewhere, console, survey,
// lookup, resuming),
// handing each the table and the parts made before it; what a part needs of the runner itself
// goes through `RunnerContext`, which the runner implements privately. It takes the process
// events itself: an end is applied to its run, or kept in the table for the run's record.
// Main thread; its operations read its state afresh after every await and find a run again by
// key and execution.
class SessionRunner : public ObservableObject, private RunnerContext {
    Q_OBJECT

public:
    using Duration = std::chrono::nanoseconds;

    // One run shown in the application: a session and the process that runs it.
    using Running = RunTable::Running;

    // What to launch, and how a launch ended.
    using Request = LaunchRequest;
    using LaunchResult = ui::LaunchResult;

    static constexpr std::chrono::seconds elsewhereInterval{2};

    explicit SessionRunner(SessionRunnerServices services, QObject *parent = nullptr);
    ~SessionRunner();

    // --- Callbacks a window model installs (each holds its model weakly) ---

    std::function<bool(const Running &)> isHeld;
    std::function<void(const Running &)> onRecorded;
    std::function<void()> onEnded;
    std::function<void()> onWritingChanged;

    // --- State ---

    // The remote computers, held weakly; set by the window models.
    std::shared_ptr<RunnerMachines> machines() const override { return machines_.lock(); }
    void setMachines(const std::shared_ptr<RunnerMachines> &machines) { machines_ = machines; }
    // Counts the runs of sessions and of the shells beside them.
    void setUsage(const std::shared_ptr<UsageCounters> &usage);
    RunnerTerminals &terminals() const { return *services_.terminals; }
    SessionShells &shells() const { return *shells_; }
    RunnerLauncher &launcher() const { return *services_.launcher; }
    RunViews &views() const { return *views_; }
    AgentInstallations &installations() const { return *installations_; }
    ConsoleRuns &console() const { return *console_; }
    RunHosting &hosting() const { return *hosting_; }
    RunStopping &stopping() const { return *stopping_; }
    ElsewhereSessions &elsewhere() const { return *elsewhere_; }
    RunReports &reports() const { return *reports_; }
    RunLaunching &launching() const { return *launching_; }
    RunSurvey &survey() const { return *survey_; }
    const RunLookup &lookup() const { return *lookup_; }
    RunResuming &resuming() const { return *resuming_; }
    RunnerProcesses &processes() const { return *services_.processes; }

    // --- Life ---

    void start();
    void stop();
    void record(Running run, const SessionKey &key) override;

private:
    using ProcessEvent = core::ExecutionEvent;

    // The context's forgetting, which the stopping part carries out.
    QCoro::Task<> forget(SessionKey key, RunnerContext::Forget what) override;

    // A token that lives as long as the runner: awaits that are nobody's task check it.
    Token life() const { return life_; }

    // Life.
    QCoro::Task<> takeEvents(std::shared_ptr<AsyncQueue<ProcessEvent>> queue, Token token);
    QCoro::Task<> takeRemoteEvents(std::shared_ptr<AsyncQueue<RemoteHostingEvent>> queue,
                                   Token token);
    QCoro::Task<> probeLocalAgents(Token token);
    QCoro::Task<> pollElsewhere(Token token);
    void handle(const ProcessEvent &event);
    QCoro::Task<> refreshSurvey() override;
    void applyExit(const Execution &ended);

    SessionRunnerServices services_;
    // Made before the collaborators, which edit it by reference, and gone after them.
    std::unique_ptr<RunTable> table_;
    std::unique_ptr<SessionShells> shells_;
    // In the order of their making; each is gone before the parts it was handed.
    std::unique_ptr<RunViews> views_;
    std::unique_ptr<AgentInstallations> installations_;
    std::unique_ptr<RunReports> reports_;
    std::unique_ptr<RunLaunching> launching_;
    std::unique_ptr<RunHosting> hosting_;
    std::unique_ptr<RunStopping> stopping_;
    std::unique_ptr<ElsewhereSessions> elsewhere_;
    std::unique_ptr<ConsoleRuns> console_;
    std::unique_ptr<RunSurvey> survey_;
    std::unique_ptr<RunLookup> lookup_;
    std::unique_ptr<RunResuming> resuming_;

    std::weak_ptr<RunnerMachines> machines_;

    // The long-lived tasks; each slot's token tells its task to end.
    bool started_ = false;
    TaskSlot watcher_{this};
    TaskSlot remoteWatcher_{this};
    TaskSlot elsewhereWatcher_{this};
    // Kept alive with the tasks that read them.
    std::shared_ptr<void> eventSubscription_;
    std::shared_ptr<void> remoteSubscription_;
    std::shared_ptr<AsyncQueue<ProcessEvent>> eventQueue_;
    std::shared_ptr<AsyncQueue<RemoteHostingEvent>> remoteQueue_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
