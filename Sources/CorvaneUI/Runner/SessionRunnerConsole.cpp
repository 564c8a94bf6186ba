// What the phone console asks of the runner: reading and typing into runs, its own executions'
// live state, resuming and starting sessions for the phone, and the runs shaped for it.
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Terminal/PasteText.h"

namespace corvane::ui {

namespace {

// The gap submit leaves between the text and the Enter that sends it, on both of its paths, so
// that Enter arrives as input of its own and not as the tail of the text.
constexpr std::chrono::milliseconds submitPause{250};
// Handed to waitForEnd after abandonLaunch hangs a run up. A run that is still live afterwards is
// kept, not forgotten.
constexpr std::chrono::seconds abandonWait{8};

} // namespace

// An empty answer comes back when no run has this key. An ended run is still asked for its screen,
// since liveness is not tested here as it is in press and submit.
QCoro::Task<std::optional<std::string>> SessionRunner::screen(SessionKey key) {
    const auto *run = entry(key);
    if (!run)
        co_return std::nullopt;
    auto processes = services_.processes;
    // The job carries the id and its own copy of the processes handle, so nothing in it points
    // into the runs, which can change on the main thread while it works in the background.
    auto job1 = [processes, id = run->id()] { return processes->screen(id); };
    co_return co_await offMain(*services_.background, job1);
}

// False covers both a key without a live run and a press the processes did not accept; the caller
// cannot tell the two apart.
QCoro::Task<bool> SessionRunner::press(std::vector<core::TerminalKey> keys, SessionKey key) {
    const auto *run = entry(key);
    if (!run || !run->isLive())
        co_return false;
    auto processes = services_.processes;
    auto job2 = [processes, keys, id = run->id()] { return processes->press(keys, id); };
    co_return co_await offMain(*services_.background, job2);
}

// Tries a paste through the processes first and presses Enter after a pause. If the paste is
// refused, it writes the bytes straight to the run's own io, which just two kinds of host allow.
QCoro::Task<bool> SessionRunner::submit(std::string text, SessionKey key) {
    const auto *run = entry(key);
    if (!run || !run->isLive())
        co_return false;
    auto token = life();
    // The id and the host kind are copied before the first await: `run` points into state that may
    // change during a suspension, and it is not looked up again below.
    const ExecutionID id = run->id();
    const auto host = run->execution.host().kind();
    auto processes = services_.processes;
    // Markers and controls inside the text would end the paste early or act as keys.
    const std::string plain = PasteText::prepare(text, false);
    auto job3 = [processes, plain, id] { return processes->paste(plain, id); };
    const bool pasted = co_await offMain(*services_.background, job3);
    if (!token.alive())
        co_return false;
    // From here the answer is that of the Enter press alone, so false can also mean that the text
    // was pasted but not sent. There is no falling back to io after a paste that worked, as that
    // would enter the text twice.
    if (pasted) {
        co_await services_.sleeper->sleep(submitPause, token);
        if (!token.alive())
            co_return false;
        auto job4 = [processes, id] { return processes->press({core::TerminalKey::enter}, id); };
        co_return co_await offMain(*services_.background, job4);
    }
    // Runs on other hosts have no second way in, so a refused paste is final for them.
    if (host != ExecutionHost::Kind::remoteDirect && host != ExecutionHost::Kind::inProcess)
        co_return false;
    // An entry that holds a null io counts the same as no entry.
    auto found = io_.find(id);
    if (found == io_.end() || !found->second)
        co_return false;
    // Both writes use this one copy, so a change to io_ during the pause cannot split the text and
    // its Enter between two targets.
    auto io = found->second;
    // These bytes go to io without a paste call in between, so the preparation is asked for with
    // true here, where the paste path above passes false.
    const std::string bracketed = PasteText::prepare(text, true);
    auto job5 = [io, bracketed] { io->send(Bytes(bracketed.begin(), bracketed.end())); };
    co_await offMain(*services_.background, job5);
    if (!token.alive())
        co_return false;
    co_await services_.sleeper->sleep(submitPause, token);
    if (!token.alive())
        co_return false;
    // 0x0D is the carriage return a terminal sends for the Enter key.
    auto job6 = [io] { io->send(Bytes{0x0D}); };
    co_await offMain(*services_.background, job6);
    // True says that both writes were made. Unlike the paste path, it carries no answer from the
    // process.
    co_return true;
}

// Hangs up a live run, waits for its end and then forgets it. A run that has already ended skips
// straight to the forgetting.
QCoro::Task<> SessionRunner::abandonLaunch(SessionKey key) {
    const auto *run = entry(key);
    if (!run)
        co_return;
    auto token = life();
    // The id pins down this one execution, because the key alone could name a newer run by the
    // time the waits are over.
    const ExecutionID id = run->id();
    if (run->isLive()) {
        auto processes = services_.processes;
        auto job7 = [processes, id] { processes->stop(id, core::StopMode::hangUp); };
        co_await offMain(*services_.background, job7);
        if (!token.alive())
            co_return;
        co_await waitForEnd(key, id, abandonWait);
        if (!token.alive())
            co_return;
    }
    // Looked up afresh after the waits. If execution A was hung up and the key now belongs to
    // execution B, the ids differ and B stays; if A has outlived the wait, it stays too.
    const auto *again = entry(key);
    if (again && again->id() == id && !again->isLive())
        co_await forget(key);
}

// Goes through the terminals, on the calling thread, and adds no Enter, so the text is left for
// the person or a later key press to send.
bool SessionRunner::type(const std::string &text, const SessionKey &key) {
    const auto *run = entry(key);
    if (!run || !run->isLive())
        return false;
    return services_.terminals->paste(text, run->id());
}

// Builds the whole map anew from the given executions: one that is no longer among them loses its
// state, and one the survey says nothing about still gets an entry with default values.
void SessionRunner::noteConsoles(const std::unordered_set<ExecutionID> &executions,
                                 const core::LiveSurvey &survey) {
    std::unordered_map<ExecutionID, ConsoleLiveState> states;
    for (const auto &id : executions) {
        ConsoleLiveState state;
        // The three lookups are independent, so an execution with an activity but no bridges keeps
        // the activity and leaves the bridges at their default.
        if (auto own = survey.own.find(id); own != survey.own.end())
            state.writing = own->second;
        if (auto activity = survey.activity.find(id); activity != survey.activity.end())
            state.activity = activity->second;
        if (auto bridges = survey.registerBridges.find(id); bridges != survey.registerBridges.end())
            state.bridges = bridges->second;
        states.emplace(id, std::move(state));
    }
    // Replaced in one step, so readers of consoles() never meet a half-filled map.
    assign(consoles_, std::move(states), &SessionRunner::consolesChanged);
}

// Picks the session a resume should really continue: first the one the held run has moved on to,
// then the newest segment of the conversation, and otherwise the summary as given. It only
// chooses; resumeIfClear does the launching.
QCoro::Task<SessionSummary> SessionRunner::resumeTarget(SessionSummary summary) {
    auto token = life();
    // A running session needs no other target, and the caller finds it running through its own
    // check.
    if (runningKey(summary))
        co_return summary;
    auto launcher = services_.launcher;
    if (auto held = heldKey(summary)) {
        if (const auto *run = entry(*held)) {
            // A set, so two entries for one conversation count once. Writing A and A gives one key
            // and a clear target; writing A and B gives two, and the held run then decides
            // nothing.
            std::unordered_set<SessionKey> keys;
            for (const auto &conversation : run->writing)
                if (conversation.instance == summary.instance() && conversation.sessionID)
                    keys.insert(
                        SessionKey::session(conversation.instance.provider, *conversation.sessionID)
                            .qualified(conversation.instance.machine));
            if (keys.size() == 1) {
                const SessionKey other = *keys.begin();
                if (other == summary.key())
                    co_return summary;
                auto job8 = [launcher, other] { return launcher->session(other); };
                auto listed = co_await offMain(*services_.background, job8);
                if (!token.alive())
                    co_return summary;
                // A session that is not listed, or that cannot be resumed, is passed over and the
                // search goes on with the newest segment.
                if (listed && !resumeBlockedReason(*listed))
                    co_return *listed;
            }
        }
    }
    if (summary.conversationID()) {
        auto job9 = [launcher, key = summary.key()] { return launcher->newestSegment(key); };
        auto newest = co_await offMain(*services_.background, job9);
        if (!token.alive())
            co_return summary;
        // A newest segment that is blocked must not replace a summary that may itself be
        // resumable.
        if (newest && !(newest->key() == summary.key()) && !resumeBlockedReason(*newest))
            co_return *newest;
    }
    co_return summary;
}

// Runs its checks from cheap to costly: already running, then blocked, then the launch guard, and
// only then the launch. After each await the life token is tested first, because the runner may be
// gone and its members with it.
QCoro::Task<ResumeOutcome> SessionRunner::resumeIfClear(SessionSummary summary) {
    if (auto key = runningKey(summary))
        co_return ResumeOutcome::alreadyRunning(*key);
    auto token = life();
    // Taken before the launch, since afterwards the session may be held under another key and the
    // old one could no longer be found from the summary.
    const auto heldBefore = heldKey(summary);
    const SessionSummary target = co_await resumeTarget(summary);
    if (!token.alive())
        co_return ResumeOutcome::failed(CorvaneError::launchFailed(summary.provider(), "quitting"));
    // Tested on the target, which may be another session than the one asked for. When resumeTarget
    // falls back to the summary it has not tested it, so this check cannot be left out.
    if (auto reason = resumeBlockedReason(target))
        co_return ResumeOutcome::blocked(*reason);
    // An answer that holds neither of the two prompts below means the way is clear.
    auto answer = co_await launchGuard(target, std::nullopt);
    if (!token.alive())
        co_return ResumeOutcome::failed(CorvaneError::launchFailed(summary.provider(), "quitting"));
    if (auto *prompt = std::get_if<core::ExternalSessionPrompt>(&answer))
        co_return ResumeOutcome::runningElsewhere(*prompt);
    if (auto *unanswered = std::get_if<core::UnansweredMachinePrompt>(&answer))
        co_return ResumeOutcome::machineDidNotAnswer(*unanswered);
    // Asked a second time because the guard's await leaves time for the same session to be started
    // at the computer.
    if (auto key = runningKey(target))
        co_return ResumeOutcome::alreadyRunning(*key);
    const auto request = Request::resume(target, std::nullopt);
    auto result = co_await launchReporting(request);
    if (!token.alive())
        co_return ResumeOutcome::failed(CorvaneError::launchFailed(summary.provider(), "quitting"));
    switch (result.kind) {
    case LaunchResult::Kind::launched: {
        // Clears away the ended run that the new one replaces. Held as K1 and launched as K2, K1
        // is forgotten if it is no longer live; launched again as K1, the key now names the new
        // run and must stay.
        if (heldBefore && !(*heldBefore == *result.key)) {
            const auto *old = entry(*heldBefore);
            if (old && !old->isLive())
                co_await forget(*heldBefore);
        }
        co_return ResumeOutcome::launched(*result.key);
    }
    case LaunchResult::Kind::alreadyWriting:
        co_return ResumeOutcome::alreadyRunning(*result.key);
    case LaunchResult::Kind::failed:
        co_return ResumeOutcome::failed(*result.error);
    // This kind brings neither a key nor an error to pass on, so it leaves the switch for the
    // worded failure below.
    case LaunchResult::Kind::alreadyStarting:
        break;
    }
    co_return ResumeOutcome::failed(CorvaneError::launchFailed(
        target.provider(), "it is already being resumed at the computer"));
}

// Launches a new session and turns the result into an answer for the phone, with a failure as an
// answer too and not just shown at the computer.
QCoro::Task<StartOutcome> SessionRunner::startReporting(std::filesystem::path folder,
                                                        ProviderInstance instance,
                                                        std::vector<UserProjectID> userProjects) {
    // Copied first, because the instance is moved into the request and the last failure below
    // still needs its provider.
    const ProviderID provider = instance.provider;
    const auto request =
        Request::newSession(std::move(folder), std::move(instance), std::move(userProjects));
    auto result = co_await launchReporting(request);
    switch (result.kind) {
    // Both kinds carry the key of a run that is there to be shown, so both count as launched.
    case LaunchResult::Kind::launched:
    case LaunchResult::Kind::alreadyWriting:
        co_return StartOutcome::launched(*result.key);
    case LaunchResult::Kind::failed:
        co_return StartOutcome::failed(*result.error);
    case LaunchResult::Kind::alreadyStarting:
        break;
    }
    co_return StartOutcome::failed(
        CorvaneError::launchFailed(provider, "a session is already starting there"));
}

// Shapes one run for the phone. The remote control name and the rejoined entry are never both set:
// with a bridge and a rejoined entry, their match or mismatch decides which is given.
ConsoleRunningSession SessionRunner::consoleSession(const Running &run) const {
    const auto &execution = run.execution;
    std::optional<std::string> first;
    if (!run.bridges.empty())
        first = *run.bridges.begin();
    const auto &rejoined = execution.rejoinedEntry();
    // With two or more bridges it is unclear which one a name belongs to, so neither value is
    // given. With bridge x and rejoined entry x, rejoining is x; with bridge y and rejoined entry
    // x, the name is given instead; with no bridge and a rejoined entry, rejoining is used.
    const bool fewBridges = run.bridges.size() <= 1;
    std::optional<std::string> remoteControlName;
    if (fewBridges && execution.isEntryKnown() && (!rejoined || (first && first != rejoined)))
        remoteControlName = execution.remoteControlName();
    std::optional<std::string> rejoining;
    if (fewBridges && rejoined && (!first || first == rejoined))
        rejoining = rejoined;
    const auto &activity = activityOf(run);
    // The last argument is true as soon as one sign of life is known: a conversation being
    // written, a bridge or an activity.
    return ConsoleRunningSession::make(
        run.session, remoteControlName, run.displayName, activity, execution.launchedAt(),
        run.bridges, run.isLive(), rejoining, execution.host().isCorvanes(),
        !run.writing.empty() || !run.bridges.empty() || activity.has_value());
}

// Ended runs, other providers and runs on hosts that are not Corvane's are left out.
std::vector<ConsoleRunningSession> SessionRunner::runningClaudeSessions() const {
    std::vector<ConsoleRunningSession> sessions;
    for (const auto &run : running())
        if (run.isLive() && run.execution.provider() == ProviderID::claudeCode &&
            run.execution.host().isCorvanes())
            sessions.push_back(consoleSession(run));
    return sessions;
}

std::optional<ConsoleRunningSession>
SessionRunner::runningSession(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run || !run->execution.host().isCorvanes())
        return std::nullopt;
    return consoleSession(*run);
}

// Unlike runningSession, this also answers for an ended run and for one on a host that is not
// Corvane's, as long as the key still has an entry.
std::optional<ConsoleRunningSession> SessionRunner::session(const SessionKey &launchedAs) const {
    const auto *run = entry(launchedAs);
    if (!run)
        return std::nullopt;
    return consoleSession(*run);
}

// Empty means that the last noteConsoles did not include this execution, which differs from an
// entry with default values.
std::optional<ConsoleLiveState> SessionRunner::consoleState(const ExecutionID &execution) const {
    auto found = consoles().find(execution);
    if (found == consoles().end())
        return std::nullopt;
    return found->second;
}

// Speaks for the installation on this computer alone. Empty means that no answer about it has been
// recorded, not that the agent is absent.
std::optional<ProviderAvailability> SessionRunner::claudeAvailability() const {
    auto found = availability().find(ProviderInstance::local(ProviderID::claudeCode));
    if (found == availability().end())
        return std::nullopt;
    return found->second;
}

} // namespace corvane::ui
