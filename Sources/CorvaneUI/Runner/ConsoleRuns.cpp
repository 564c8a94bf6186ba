// What the phone console asks of the runner: reading and typing into runs, its own executions'
// live state, starting sessions for the phone, and the runs shaped for it.
#include "CorvaneUI/Runner/ConsoleRuns.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"

#include "CorvaneUI/Terminal/PasteText.h"

namespace corvane::ui {

namespace {

// Time `submit` leaves between the pasted text and Enter, so that the two go out as separate
// input.
constexpr std::chrono::milliseconds submitPause{250};
// Handed to `waitForEnd` by `abandonLaunch`, which then looks at the run again instead of assuming
// that it ended.
constexpr std::chrono::seconds abandonWait{8};

// Turns a run of the table into the console's form. The activity comes from the caller, since the
// table works it out separately from the run.
ConsoleRunningSession consoleSession(const RunTable::Running &run,
                                     const std::optional<ReportedActivity> &activity) {
    const auto &execution = run.execution;
    std::optional<std::string> first;
    // The set has no order, so with two bridges or more this would be an arbitrary one;
    // `fewBridges` keeps it from being used then. With no bridge it stays empty, and the execution
    // is asked without one.
    if (!run.bridges.empty())
        first = *run.bridges.begin();
    // With two bridges or more, neither the name nor a rejoined entry is the one in force.
    const bool fewBridges = run.bridges.size() <= 1;
    std::optional<std::string> remoteControlName;
    if (fewBridges)
        remoteControlName = execution.listedName(first);
    std::optional<std::string> rejoining;
    if (fewBridges && execution.rejoins(first))
        rejoining = execution.rejoinedEntry();
    // `isRegistered` is given outright because `make` can't see `writing`. A run that writes one
    // conversation but has no bridge and no activity counts as registered here, where the default
    // of `make` would say false.
    return ConsoleRunningSession::make(
        run.session, remoteControlName, run.displayName, activity, execution.launchedAt(),
        run.bridges, run.isLive(), rejoining, execution.host().isCorvanes(),
        !run.writing.empty() || !run.bridges.empty() || activity.has_value());
}

} // namespace

ConsoleRuns::ConsoleRuns(RunActionParts parts, ElsewhereSessions &elsewhere,
                         const SessionRunnerServices &services, QObject *parent)
    : ObservableObject(parent), parts_(parts), elsewhere_(elsewhere),
      processes_(services.processes), launcher_(services.launcher), sleeper_(services.sleeper),
      terminals_(*services.terminals), background_(*services.background) {}

// Also answers for a run that is no longer live, unlike `press` and `submit`. The id and the
// shared pointer are copied into the job, so neither the run's place in the table nor this object
// is needed while it works.
QCoro::Task<std::optional<std::string>> ConsoleRuns::screen(SessionKey key) {
    const auto *run = parts_.table.find(key);
    if (!run)
        co_return std::nullopt;
    auto processes = processes_;
    auto job1 = [processes, id = run->id()] { return processes->screen(id); };
    co_return co_await offMain(background_, job1);
}

QCoro::Task<bool> ConsoleRuns::press(std::vector<core::TerminalKey> keys, SessionKey key) {
    const auto *run = parts_.table.find(key);
    if (!run || !run->isLive())
        co_return false;
    auto processes = processes_;
    auto job2 = [processes, keys, id = run->id()] { return processes->press(keys, id); };
    co_return co_await offMain(background_, job2);
}

// Tries the processes' own paste first and follows it with Enter. If that paste reports false, a
// run hosted remotely or in process gets the same input as raw bytes through its terminal
// connection. False can also come after the text went in: when this object is gone by then, or
// when Enter is refused.
QCoro::Task<bool> ConsoleRuns::submit(std::string text, SessionKey key) {
    const auto *run = parts_.table.find(key);
    if (!run || !run->isLive())
        co_return false;
    // This object can be destroyed during an await. The token is a local copy, so it can still be
    // asked afterwards, and it has to be asked before a member such as `sleeper_` or `parts_` is
    // touched again.
    auto token = life_;
    const ExecutionID id = run->id();
    // Read now along with the id, because `run` points into the table and may no longer be valid
    // after the first await.
    const auto host = run->execution.host().kind();
    auto processes = processes_;
    // Markers and controls inside the text would end the paste early or act as keys.
    const std::string plain = PasteText::prepare(text, false);
    auto job3 = [processes, plain, id] { return processes->paste(plain, id); };
    const bool pasted = co_await offMain(background_, job3);
    if (!token.alive())
        co_return false;
    if (pasted) {
        co_await sleeper_->sleep(submitPause, token);
        if (!token.alive())
            co_return false;
        auto job4 = [processes, id] { return processes->press({core::TerminalKey::enter}, id); };
        co_return co_await offMain(background_, job4);
    }
    // Only these two kinds of host have the fallback; for others a failed paste is final.
    if (host != ExecutionHost::Kind::remoteDirect && host != ExecutionHost::Kind::inProcess)
        co_return false;
    auto io = parts_.views.io(id);
    if (!io)
        co_return false;
    // Prepared from the original text, this time with the paste markers, since the bytes go
    // straight to the terminal and nothing further on adds them.
    const std::string bracketed = PasteText::prepare(text, true);
    auto job5 = [io, bracketed] { io->send(Bytes(bracketed.begin(), bracketed.end())); };
    co_await offMain(background_, job5);
    if (!token.alive())
        co_return false;
    co_await sleeper_->sleep(submitPause, token);
    if (!token.alive())
        co_return false;
    // 0x0D is the carriage return a terminal sends for Enter. It goes out on its own, after the
    // paste has closed, because inside the markers it would count as pasted text.
    auto job6 = [io] { io->send(Bytes{0x0D}); };
    co_await offMain(background_, job6);
    // `send` gives no result here, so true means that the bytes were handed over, not that the
    // agent took them.
    co_return true;
}

// A live run is hung up and given time to end; one that has already ended goes straight to being
// forgotten.
QCoro::Task<> ConsoleRuns::abandonLaunch(SessionKey key) {
    const auto *run = parts_.table.find(key);
    if (!run)
        co_return;
    auto token = life_;
    const ExecutionID id = run->id();
    if (run->isLive()) {
        auto processes = processes_;
        auto job7 = [processes, id] { processes->stop(id, core::StopMode::hangUp); };
        co_await offMain(background_, job7);
        if (!token.alive())
            co_return;
        co_await parts_.stopping.waitForEnd(key, id, abandonWait);
        if (!token.alive())
            co_return;
    }
    // Looked up again because the table may have changed during the awaits. The id check spares a
    // newer run that has taken the same key, and the live check keeps a run that outlasted the
    // wait in the table.
    const auto *again = parts_.table.find(key);
    if (again && again->id() == id && !again->isLive())
        co_await parts_.context.forget(key, RunnerContext::Forget::run);
}

// Replaces the whole map, so an execution missing from `executions` loses its state. One the
// survey saw nothing of still gets an empty state, which lets `consoleState` tell a quiet console
// from an unknown one.
void ConsoleRuns::noteConsoles(const std::unordered_set<ExecutionID> &executions,
                               const core::LiveSurvey &survey) {
    std::unordered_map<ExecutionID, ConsoleLiveState> states;
    for (const auto &id : executions) {
        ConsoleLiveState state;
        if (auto own = survey.own.find(id); own != survey.own.end())
            state.writing = own->second;
        if (auto activity = survey.activity.find(id); activity != survey.activity.end())
            state.activity = activity->second;
        if (auto bridges = survey.registerBridges.find(id); bridges != survey.registerBridges.end())
            state.bridges = bridges->second;
        states.emplace(id, std::move(state));
    }
    assign(consoles_, std::move(states), &ConsoleRuns::consolesChanged);
}

QCoro::Task<StartOutcome> ConsoleRuns::startReporting(std::filesystem::path folder,
                                                      ProviderInstance instance,
                                                      std::vector<UserProjectID> userProjects) {
    // Copied before `instance` is moved into the request, as the error at the end still needs it.
    const ProviderID provider = instance.provider;
    const auto request =
        LaunchRequest::newSession(std::move(folder), std::move(instance), std::move(userProjects));
    auto result = co_await parts_.launching.launchReporting(request);
    switch (result.kind) {
    case LaunchResult::Kind::launched:
    // For the phone, a session that is already being written is as good as a launched one: both
    // hand back a key. `launchReporting` must have set the key for these two kinds, and the error
    // for a failure.
    case LaunchResult::Kind::alreadyWriting:
        co_return StartOutcome{StartOutcome::Launched{*result.key}};
    case LaunchResult::Kind::failed:
        co_return StartOutcome{StartOutcome::Failed{*result.error}};
    // `StartOutcome` has no case of its own for this, so it leaves the switch and is reported as a
    // failed launch.
    case LaunchResult::Kind::alreadyStarting:
        break;
    }
    co_return StartOutcome{StartOutcome::Failed{
        CorvaneError::launchFailed(provider, "a session is already starting there")}};
}

std::vector<ConsoleRunningSession> ConsoleRuns::runningClaudeSessions() const {
    std::vector<ConsoleRunningSession> sessions;
    for (const auto &run : parts_.table.runs())
        if (run.isLive() && run.execution.provider() == ProviderID::claudeCode &&
            run.execution.host().isCorvanes())
            sessions.push_back(consoleSession(run, parts_.table.activityOf(run)));
    return sessions;
}

// Asks for the application's own host but, unlike `runningClaudeSessions`, checks neither the
// provider nor `isLive`.
std::optional<ConsoleRunningSession>
ConsoleRuns::runningSession(const SessionSummary &summary) const {
    auto key = parts_.table.runningKey(summary);
    const auto *run = key ? parts_.table.find(*key) : nullptr;
    if (!run || !run->execution.host().isCorvanes())
        return std::nullopt;
    return consoleSession(*run, parts_.table.activityOf(*run));
}

// Applies no filter at all: a view onto a foreign pane or an ended run is returned too, as long as
// the table holds the key.
std::optional<ConsoleRunningSession> ConsoleRuns::session(const SessionKey &launchedAs) const {
    const auto *run = parts_.table.find(launchedAs);
    if (!run)
        return std::nullopt;
    return consoleSession(*run, parts_.table.activityOf(*run));
}

// Returns a copy, which stays valid when the next `noteConsoles` replaces the map.
std::optional<ConsoleLiveState> ConsoleRuns::consoleState(const ExecutionID &execution) const {
    auto found = consoles().find(execution);
    if (found == consoles().end())
        return std::nullopt;
    return found->second;
}

// Looks only at the installation on this computer. Nothing means that no availability is stored
// for it, which differs from a stored one that says the agent is missing.
std::optional<ProviderAvailability> ConsoleRuns::claudeAvailability() const {
    const auto &availability = parts_.installations.availability();
    auto found = availability.find(ProviderInstance::local(ProviderID::claudeCode));
    if (found == availability.end())
        return std::nullopt;
    return found->second;
}

} // namespace corvane::ui
