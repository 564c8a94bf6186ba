// Stopping runs, waiting for their ends, releasing what ended runs hold, and quitting.
#include "CorvaneUI/Runner/RunStopping.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/SessionShells.h"

#include "model/Log.h"

namespace corvane::ui {

namespace {

// Pause between two looks at the table while stopAndWait waits for a run to end.
constexpr std::chrono::milliseconds stopPoll{50};
// The same pause for waitForEnd.
constexpr std::chrono::milliseconds endPoll{20};
// The longest closeView waits for a closed view to be recorded as ended.
constexpr std::chrono::seconds viewCloseWait{5};
// How far a process's start may differ from the proved one and still be the same process.
constexpr double startTolerance = 1.0;

std::string lowerID(const ExecutionID &id) {
    return id.description();
}

} // namespace

RunStopping::RunStopping(RunnerContext &context, RunTable &table, RunViews &views,
                         RunReports &reports, RunHosting &hosting,
                         AgentInstallations &installations, SessionShells &shells,
                         const SessionRunnerServices &services, QObject *parent)
    : ObservableObject(parent), context_(context), table_(table), views_(views), reports_(reports),
      hosting_(hosting), installations_(installations), shells_(shells),
      processes_(services.processes), terminals_(services.terminals), launcher_(services.launcher),
      clock_(services.clock), sleeper_(services.sleeper), background_(*services.background) {}

void RunStopping::setStopTimeout(Duration timeout) {
    assign(stopTimeout_, timeout, &RunStopping::stopTimeoutChanged);
}

// Keeps the process and start that a view was proved to show. Without this entry canStop refuses
// both kinds of foreign tmux run, and the stop paths decline to signal. A second proof for the
// same view replaces the first.
void RunStopping::keepViewProof(const ExecutionID &view, Stoppable proof) {
    viewProofs_.insert_or_assign(view, std::move(proof));
}

void RunStopping::dropViewProof(const ExecutionID &view) {
    viewProofs_.erase(view);
}

// A live remoteDirect run can be stopped even while its computer is away; other hosts need the
// connection, and views onto foreign panes need a kept proof as well.
bool RunStopping::canStop(const Running &run) const {
    if (!run.isLive())
        return false;
    switch (run.execution.host().kind()) {
    case ExecutionHost::Kind::remoteDirect:
        return true;
    case ExecutionHost::Kind::remoteForeignTmux:
    case ExecutionHost::Kind::foreignTmux:
        // A pane of the person's own is stopped only with the proof of the process it shows.
        return context_.machineConnected(run.session) && viewProofs_.contains(run.id());
    default:
        return context_.machineConnected(run.session);
    }
}

// Being found on the server counts by itself, even where the table has no such run or records it
// as ended.
bool RunStopping::mayStillRun(const ExecutionID &execution) const {
    if (hosting_.foundOnServer().contains(execution))
        return true;
    const auto *run = table_.find(execution);
    return run && run->isLive();
}

// True means the run is no longer live under its key, or, for a remote view, that its process was
// reported stopped. False means the runner went away, the sleep was cut short, the stop was
// declined or failed, or the time ran out.
QCoro::Task<bool> RunStopping::stopAndWait(SessionKey key) {
    auto token = life_;
    const auto *run = table_.find(key);
    if (!run || !run->isLive())
        co_return true;
    // Copied because the pointer into the table may not survive the waits below.
    const Running found = *run;
    if (found.execution.host().kind() == ExecutionHost::Kind::remoteForeignTmux)
        co_return co_await stopRemoteView(found);
    co_await stopProcess(found, core::StopMode::hangUp);
    if (!token.alive())
        co_return false;
    // The time starts once the stop request has returned. stopProcess reports no result, so the
    // table is the evidence that the run ended.
    const auto deadline = clock_->now() + stopTimeout_;
    while (clock_->now() < deadline) {
        if (!sameRunLive(key, found.id()))
            co_return true;
        const Duration pause = stopPoll;
        const bool slept = co_await sleeper_->sleep(pause, token);
        if (!slept)
            co_return false;
    }
    // One last look, since the run may have ended during the final pause. With a timeout of 120 ms
    // the loop looks at about 0, 50 and 100 ms, and this look comes at about 150.
    co_return !sameRunLive(key, found.id());
}

// The id is compared as well as the key: a new run that took the same key means the old one is
// gone.
bool RunStopping::sameRunLive(const SessionKey &key, const ExecutionID &id) const {
    const auto *run = table_.find(key);
    return run && run->id() == id && run->isLive();
}

QCoro::Task<> RunStopping::stop(SessionKey key, core::StopMode mode) {
    const auto *run = table_.find(key);
    if (!run)
        co_return;
    const Running found = *run;
    // A live remote view goes its own way, where the mode has no part. An ended one falls through
    // to stopProcess.
    if (found.execution.host().kind() == ExecutionHost::Kind::remoteForeignTmux && found.isLive()) {
        co_await stopRemoteView(found);
        co_return;
    }
    co_await stopProcess(found, mode);
}

QCoro::Task<> RunStopping::stopProcess(Running run, core::StopMode mode) {
    auto processes = processes_;
    if (run.execution.host().kind() == ExecutionHost::Kind::foreignTmux && run.isLive()) {
        // The pane is the person's own: signal only the process proved to be the one shown.
        auto proof = viewProofs_.find(run.id());
        if (proof == viewProofs_.end()) {
            Log::ui().info("declined to stop {}: its start is not known",
                           Log::pub(lowerID(run.id())));
            co_return;
        }
        // Copied out of the map, because the proof may be dropped or replaced while the job runs.
        auto stoppable = proof->second;
        auto job1 = [processes, stoppable] {
            return processes->stopExternal(stoppable.process, stoppable.startedAt, startTolerance);
        };
        co_await offMain(background_, job1);
        co_return;
    }
    auto job2 = [processes, id = run.id(), mode] { processes->stop(id, mode); };
    co_await offMain(background_, job2);
}

// Stops the proved process first and closes the view onto it afterwards. If the stop fails, the
// view stays open and still shows what is running.
QCoro::Task<bool> RunStopping::stopRemoteView(Running run) {
    auto token = life_;
    auto proof = viewProofs_.find(run.id());
    if (proof == viewProofs_.end() || !context_.machineConnected(run.session)) {
        Log::ui().notice("declined to stop {}: its machine or its start is not known",
                         Log::pub(lowerID(run.id())));
        co_return false;
    }
    auto stoppable = proof->second;
    auto launcher = launcher_;
    auto job3 = [launcher, stoppable] {
        return launcher->stopExternal(stoppable.process, stoppable.startedAt, stoppable.startTicks);
    };
    const bool stopped = co_await offMain(background_, job3);
    if (!token.alive() || !stopped)
        co_return false;
    co_await closeView(run.session);
    co_return true;
}

QCoro::Task<> RunStopping::closeView(SessionKey key) {
    const auto *run = table_.find(key);
    if (!run || !run->isLive() ||
        run->execution.host().kind() != ExecutionHost::Kind::remoteForeignTmux)
        co_return;
    // The id is taken before the waits, so that the wait follows this run and not one that later
    // takes the key.
    const ExecutionID id = run->id();
    auto token = life_;
    auto processes = processes_;
    auto job4 = [processes, id] { processes->closeView(id); };
    co_await offMain(background_, job4);
    if (!token.alive())
        co_return;
    co_await waitForEnd(key, id, viewCloseWait);
}

// Returns nothing, so a caller cannot tell an ended run from an elapsed wait. stopRemoteView
// therefore answers true on the strength of the stopped process, even if the view's end is not
// recorded in time.
QCoro::Task<> RunStopping::waitForEnd(SessionKey key, ExecutionID id, Duration within) {
    // A token of the runner's own life: the caller's cancellation does not cut the wait short.
    auto token = life_;
    const auto deadline = clock_->now() + within;
    while (clock_->now() < deadline) {
        if (!token.alive() || !sameRunLive(key, id))
            co_return;
        const Duration pause = endPoll;
        const bool slept = co_await sleeper_->sleep(pause, token);
        if (!slept)
            co_return;
    }
}

QCoro::Task<> RunStopping::stopAll() {
    co_await stopEverything(true);
}

QCoro::Task<> RunStopping::stopSessionsThatEndWithTheApp() {
    co_await stopEverything(false);
}

// The flag separates the two ways to quit: true also stops the hosted sessions, false leaves them
// running. What could not be reached comes back and is logged, not retried.
QCoro::Task<> RunStopping::stopEverything(bool includingHosted) {
    auto processes = processes_;
    auto job6 = [processes, includingHosted] { return processes->stopAll(includingHosted); };
    auto unreached = co_await offMain(background_, job6);
    logUnreached(unreached, Log::ui());
}

void RunStopping::logUnreached(const std::vector<Execution> &unreached, const Logger &log) {
    // Sessions on a computer without a connection keep running; say so rather than nothing.
    for (const auto &execution : unreached)
        log.error("could not stop {} on {}: its computer is not connected",
                  Log::pub(lowerID(execution.id())),
                  Log::pub(execution.host().machine() ? execution.host().machine()->rawValue()
                                                      : std::string("another computer")));
}

QCoro::Task<> RunStopping::releaseEndedSessions() {
    auto processes = processes_;
    auto job7 = [processes] { processes->releaseEndedHostedSessions(); };
    co_await offMain(background_, job7);
}

// --- Quitting ---

std::optional<QuitPrompt> RunStopping::quitPrompt() const {
    std::vector<QuitPrompt::Session> sessions;
    auto computers = context_.machines();
    // Views onto foreign tmux panes are left out of the prompt, as quitting does not decide over
    // the person's own panes.
    for (const auto &run : table_.liveSessions()) {
        const auto kind = run.execution.host().kind();
        if (kind == ExecutionHost::Kind::foreignTmux ||
            kind == ExecutionHost::Kind::remoteForeignTmux)
            continue;
        QuitPrompt::Session session;
        session.name = run.displayName;
        if (auto machine = run.session.machine()) {
            std::optional<std::string> name = computers ? computers->name(*machine) : std::nullopt;
            session.machine = name.value_or("another computer");
        }
        if (auto instance = run.session.instance()) {
            auto found = installations_.availability().find(*instance);
            session.isReachableElsewhere =
                found != installations_.availability().end() && found->second.isInstalled() &&
                found->second.capabilities().contains(ProviderCapabilities::remoteControl());
        }
        session.outlivesTheApp =
            kind == ExecutionHost::Kind::tmux || kind == ExecutionHost::Kind::remoteTmux;
        // A remoteTmux run whose computer is not connected gets both flags: it goes on after the
        // quit and cannot be stopped now. A remoteDirect run does not outlive the application, so
        // it is not marked unreachable even when its computer is away.
        session.isUnreachable = session.outlivesTheApp && !canStop(run);
        sessions.push_back(std::move(session));
    }
    return QuitPrompt::make(sessions, hosting_.hostingNotice(),
                            static_cast<int>(shells_.liveCount()),
                            shells_.busyProgramsEndingWithTheApp());
}

// False is the answer to cancel alone. If the runner goes during a wait the answer is still true,
// so the quit proceeds without the remaining steps.
QCoro::Task<bool> RunStopping::quit(QuitPrompt::Choice choice) {
    if (choice == QuitPrompt::Choice::cancel)
        co_return false;
    auto token = life_;
    if (choice == QuitPrompt::Choice::stopAllAndQuit) {
        // Set before the first wait, so that observers see it while the stops are under way; quit
        // does not reset it.
        assign(isStoppingAllToQuit_, true, &RunStopping::isStoppingAllToQuitChanged);
        co_await stopAll();
    } else {
        co_await stopSessionsThatEndWithTheApp();
    }
    if (!token.alive())
        co_return true;
    // Follows the stops, so that sessions which have just ended can be released too.
    co_await releaseEndedSessions();
    if (!token.alive())
        co_return true;
    if (onQuitting)
        co_await onQuitting();
    co_return true;
}

// Works on ended runs only; a live or unknown one is left untouched. Terminal, input and output,
// and attach command go in either case, while the table entry, the turns and the view proof go
// only with Forget::run.
QCoro::Task<> RunStopping::forget(SessionKey key, RunnerContext::Forget what) {
    const auto *run = table_.find(key);
    if (!run || run->isLive())
        co_return;
    // Copied because removing the key from the table invalidates the run pointer, and the
    // background job still needs the id.
    const ExecutionID id = run->id();
    const bool forgetting = what == RunnerContext::Forget::run;
    terminals_->discard(id);
    views_.dropIO(id);
    if (forgetting)
        reports_.forgetTurns(id);
    views_.keepRemoteAttachCommand(id, std::nullopt);
    if (forgetting) {
        dropViewProof(id);
        table_.remove(key);
    }
    // The main-thread state is already cleared before this wait, so nobody finds the run half
    // forgotten in the meantime. No member is touched afterwards, which is why no token is
    // checked.
    auto processes = processes_;
    auto discard = [processes, id] { processes->discard(id); };
    co_await offMain(background_, discard);
}

} // namespace corvane::ui
