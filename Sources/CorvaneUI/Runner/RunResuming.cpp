/*
 * Decides whether and how a listed session can be resumed, restarted or viewed again, and carries
 * the resume through to its launch. resumeIfClear is the checked path: it looks for a live run,
 * picks the session to act on with resumeTarget, asks blockOf for an obstacle, asks the launch
 * guard about processes elsewhere, and hands over to launchResume. Each wait can outlast the
 * runner or let another run appear, so the life token and the lookup are consulted again
 * afterwards. The blocking rules live in blockOf alone, which serves both the yes-or-no check and
 * the worded reason.
 */
#include "CorvaneUI/Runner/RunResuming.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/LaunchRequest.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunnerContext.h"

#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"

namespace corvane::ui {

RunResuming::RunResuming(RunActionParts parts, const RunLookup &lookup,
                         ElsewhereSessions &elsewhere, const SessionRunnerServices &services)
    : parts_(parts), lookup_(lookup), elsewhere_(elsewhere), services_(services) {}

// The first obstacle found wins, so the order decides which reason the person reads: a session on
// an unconnected computer with a deleted transcript is told as notConnected.
RunResuming::Block RunResuming::blockOf(const SessionSummary &summary,
                                        const Availability &availability) const {
    const auto machine = summary.machine();
    if (machine && !lookup_.machineConnected(summary.key()))
        return Block::notConnected;
    if (summary.availability() == SessionAvailability::transcriptDeleted)
        return Block::transcriptDeleted;
    if (summary.key().isProvisional())
        return Block::neverStarted;
    // No entry means different things by place. For another computer it is no proof that the agent
    // is missing, so the resume is let through; for this one it counts as not found.
    const auto found = availability.find(ProviderInstance{machine, summary.provider()});
    if (found == availability.end())
        return machine ? Block::none : Block::notFoundHere;
    const auto &value = found->second;
    if (value.isInstalled())
        return value.capabilities().contains(ProviderCapabilities::resume()) ? Block::none
                                                                            : Block::cannotResume;
    // A known reason why the agent is unusable is more telling than a plain "not found", so it is
    // asked first.
    if (value.unusableReason())
        return Block::unusable;
    return machine ? Block::notFoundThere : Block::notFoundHere;
}

bool RunResuming::canResume(const SessionSummary &summary) const {
    return resumeCheck()(summary);
}

// The check keeps references to this object and to the availability map, so it is meant for one
// walk over the list and not for storing.
RunResuming::ResumeCheck RunResuming::resumeCheck() const {
    return ResumeCheck(*this, parts_.installations.availability());
}

std::optional<std::string> RunResuming::resumeBlockedReason(const SessionSummary &summary) const {
    const auto &availability = parts_.installations.availability();
    const Block block = blockOf(summary, availability);
    if (block == Block::none)
        return std::nullopt;
    const std::string agent(displayName(summary.provider()));
    const auto machine = summary.machine();
    // The unusable case dereferences this iterator without an end check. That relies on blockOf
    // giving unusable only for an entry it found, so both lookups must use the same key.
    const auto found = availability.find(summary.instance());
    switch (block) {
    case Block::none:
        break;
    case Block::notConnected: {
        auto computers = parts_.context.machines();
        // The machine can be dereferenced here and under notFoundThere because blockOf gives these
        // two blocks only for a summary that has one.
        const std::string name = lookup_.machineName(*machine);
        if (!computers)
            return name + " is not connected";
        return computers->notConnectedClause(name, *machine);
    }
    case Block::transcriptDeleted:
        return std::string("Transcript deleted · can't resume");
    case Block::neverStarted:
        return agent + " never reached its first turn, so there is nothing to resume";
    case Block::cannotResume:
        return "The installed " + agent + " cannot resume sessions";
    case Block::unusable:
        return *found->second.unusableReason();
    case Block::notFoundThere:
        return RemoteSessionWording::notFound(summary.provider(), lookup_.machineName(*machine));
    case Block::notFoundHere:
        return agent + " was not found" +
               MachineWording::searchedPathClause(
                   found == availability.end() ? std::nullopt : found->second.searchedPath()) +
               "; if it is installed, set where in Settings › Agents";
    }
    return std::nullopt;
}

// A running key alone is not enough: the run it names must also be live.
std::optional<SessionKey> RunResuming::liveRun(const SessionSummary &summary) const {
    if (auto key = lookup_.runningKey(summary); key && lookup_.isLive(*key))
        return key;
    return std::nullopt;
}

QCoro::Task<ResumeOutcome> RunResuming::resumeIfClear(ActionTarget target,
                                                      std::optional<std::filesystem::path> folder,
                                                      Asker asker) {
    const SessionSummary session = target.session;
    if (auto key = liveRun(session))
        co_return ResumeOutcome{ResumeOutcome::AlreadyRunning{*key}};
    auto token = life_;
    // Built before the first wait, so that it can be returned without touching a member once the
    // runner is gone.
    const auto quitting = ResumeOutcome{
        ResumeOutcome::Failed{CorvaneError::launchFailed(session.provider(), "quitting")}};
    // The ended run the session holds as the resume is asked for: let go once another started.
    const std::optional<SessionKey> held = lookup_.heldKey(session);
    // What stops the resume after a wait: the runner or the asker gone, or a run come for the
    // session in the place of what the gesture saw.
    auto stopped = [&]() -> std::optional<ResumeOutcome> {
        // The token comes first: with the runner gone, neither the lookup nor the asker may be
        // consulted. An asker that lost interest gets the same "quitting" outcome.
        if (!token.alive() || (asker.wants && !asker.wants()))
            return quitting;
        if (!target.isCurrent(&lookup_))
            if (auto key = liveRun(session))
                return ResumeOutcome{ResumeOutcome::AlreadyRunning{*key}};
        return std::nullopt;
    };

    SessionSummary resumed = co_await resumeTarget(session);
    if (auto outcome = stopped())
        co_return *outcome;
    // Told before the block is checked, so the asker knows which session a refusal is about.
    if (asker.targeted)
        asker.targeted(resumed);
    // Asked of the session that will really start. It may be another segment than the listed one,
    // with its own transcript and its own obstacles.
    if (auto reason = resumeBlockedReason(resumed))
        co_return ResumeOutcome{ResumeOutcome::Blocked{*reason}};
    core::LaunchGuardAnswer answer = co_await elsewhere_.launchGuard(resumed, folder);
    if (auto outcome = stopped())
        co_return *outcome;
    if (auto *prompt = std::get_if<core::ExternalSessionPrompt>(&answer))
        co_return ResumeOutcome{ResumeOutcome::RunningElsewhere{*prompt}};
    if (auto *unanswered = std::get_if<core::UnansweredMachinePrompt>(&answer))
        co_return ResumeOutcome{ResumeOutcome::MachineDidNotAnswer{*unanswered}};
    // The earlier checks looked at the session the gesture named. Where resumeTarget chose another
    // segment, that segment may have a live run of its own, and launching beside it would put two
    // runs on one conversation.
    if (auto key = liveRun(resumed))
        co_return ResumeOutcome{ResumeOutcome::AlreadyRunning{*key}};
    co_return co_await launchResume(std::move(resumed), std::move(folder), held);
}

QCoro::Task<ResumeOutcome> RunResuming::launchResume(SessionSummary resumed,
                                                     std::optional<std::filesystem::path> folder,
                                                     std::optional<SessionKey> held) {
    auto token = life_;
    // Taken out now because the summary is moved into the request, while the failure below still
    // needs the provider.
    const ProviderID provider = resumed.provider();
    const auto request = LaunchRequest::resume(std::move(resumed), std::move(folder));
    auto result = co_await parts_.launching.launchReporting(request);
    if (!token.alive())
        co_return ResumeOutcome{
            ResumeOutcome::Failed{CorvaneError::launchFailed(provider, "quitting")}};
    switch (result.kind) {
    case LaunchResult::Kind::launched: {
        // The old run is let go only after a successful launch, so a failed one leaves it in
        // place. If the launch came back under the same key, forgetting that key would hit the new
        // run. The entry is looked up again because it may have gone or come alive during the
        // wait.
        if (held && !(*held == *result.key))
            if (const auto *old = lookup_.entry(*held); old && !old->isLive())
                co_await parts_.context.forget(*held, RunnerContext::Forget::run);
        co_return ResumeOutcome{ResumeOutcome::Launched{*result.key}};
    }
    case LaunchResult::Kind::alreadyWriting:
        co_return ResumeOutcome{ResumeOutcome::AlreadyRunning{*result.key}};
    case LaunchResult::Kind::failed:
        co_return ResumeOutcome{ResumeOutcome::Failed{*result.error}};
    case LaunchResult::Kind::alreadyStarting:
        break;
    }
    co_return ResumeOutcome{ResumeOutcome::AlreadyStarting{}};
}

QCoro::Task<std::optional<SessionKey>>
RunResuming::resume(SessionSummary summary, std::optional<std::filesystem::path> folder) {
    if (auto key = lookup_.runningKey(summary); key && lookup_.isLive(*key))
        co_return key;
    const auto request = LaunchRequest::resume(std::move(summary), std::move(folder));
    co_return co_await parts_.launching.launch(request);
}

std::optional<SessionKey> RunResuming::restartableKey(const SessionSummary &summary) const {
    auto key = lookup_.runningKey(summary);
    const auto *run = key ? lookup_.entry(*key) : nullptr;
    // The connection is asked separately because canStop accepts a live remoteDirect run without
    // one, and a restart also has to start the process again.
    if (!run || !run->isLive() || !run->execution.host().isCorvanes() ||
        !parts_.stopping.canStop(*run) || !lookup_.machineConnected(*key))
        return std::nullopt;
    return key;
}

std::optional<RunResuming::RestartTarget> RunResuming::restartTarget(const SessionKey &key) const {
    const auto *run = lookup_.entry(key);
    if (!run)
        return std::nullopt;
    const ProviderInstance own = run->instance();
    // A set, so a conversation listed twice in the run's writing counts once. Conversations of
    // another provider or computer are left out.
    std::unordered_set<ProviderSessionID> ids;
    for (const auto &conversation : run->writing)
        if (conversation.instance == own && conversation.sessionID)
            ids.insert(*conversation.sessionID);
    const bool bound = !key.isProvisional();
    // Nothing written yet: a key bound to a session still names what to reopen, while a
    // provisional key has no conversation behind it and restarts as a new session.
    if (ids.empty())
        return bound ? RestartTarget::ofConversation(key) : RestartTarget::newSession();
    // What the run writes outweighs the key it is listed under: a run keyed A that writes only B
    // restarts B.
    if (ids.size() == 1)
        return RestartTarget::ofConversation(
            SessionKey::session(run->execution.provider(), *ids.begin()).qualified(key.machine()));
    // With several conversations the key must settle it. Key A with A and B written restarts A;
    // key A with B and C written, or a provisional key, leaves no clear target and gives none.
    if (bound)
        for (const auto &id : ids)
            if (id.rawValue == key.identifier())
                return RestartTarget::ofConversation(key);
    return std::nullopt;
}

// Opens the first offered action that is openHere and names a process; other actions are passed
// over. A prompt without such an action gives none, as does a missing prompt.
QCoro::Task<std::optional<SessionKey>> RunResuming::reopenForeignView(SessionSummary summary) {
    if (lookup_.isLive(summary.key()))
        co_return std::nullopt;
    auto token = life_;
    auto prompt = co_await elsewhere_.externalSessions(summary, std::nullopt);
    if (!token.alive() || !prompt)
        co_return std::nullopt;
    for (const auto &action : prompt->actions) {
        if (action.kind != core::ExternalSessionPrompt::Action::Kind::openHere || !action.process)
            continue;
        const auto proof = prompt->proof(*action.process);
        const ProcessRef process = *action.process;
        co_return co_await elsewhere_.openHere(summary, action.target, process, proof);
    }
    co_return std::nullopt;
}

// Tries the held run's conversation first, then the newest segment, and falls back to the summary
// itself. If the runner goes during a wait the summary is returned unchanged, so callers check
// their own token before acting on it.
QCoro::Task<SessionSummary> RunResuming::resumeTarget(SessionSummary summary) {
    auto token = life_;
    // A session that already has a run stands for itself; no other segment is searched for.
    if (lookup_.runningKey(summary))
        co_return summary;
    auto launcher = services_.launcher;
    if (auto held = lookup_.heldKey(summary)) {
        if (const auto *run = lookup_.entry(*held)) {
            std::unordered_set<SessionKey> keys;
            for (const auto &conversation : run->writing)
                if (conversation.instance == summary.instance() && conversation.sessionID)
                    keys.insert(
                        SessionKey::session(conversation.instance.provider, *conversation.sessionID)
                            .qualified(conversation.instance.machine));
            // Zero or several conversations point to no single successor, so the search moves on
            // to the newest segment.
            if (keys.size() == 1) {
                const SessionKey other = *keys.begin();
                // The held run wrote this very session, which settles it without asking for a
                // newer segment.
                if (other == summary.key())
                    co_return summary;
                // The job captures the launcher and the key by value, so the background work does
                // not reach into this object.
                auto job8 = [launcher, other] { return launcher->session(other); };
                auto listed = co_await offMain(*services_.background, job8);
                if (!token.alive())
                    co_return summary;
                // A session that is not listed or cannot be resumed does not end the search; the
                // newest segment is still tried.
                if (listed && canResume(*listed))
                    co_return *listed;
            }
        }
    }
    if (summary.conversationID()) {
        auto job9 = [launcher, key = summary.key()] { return launcher->newestSegment(key); };
        auto newest = co_await offMain(*services_.background, job9);
        if (!token.alive())
            co_return summary;
        // The newest segment replaces the listed one only if it differs and can be resumed itself.
        // Otherwise the listed session is kept, and the caller reports what blocks that one.
        if (newest && !(newest->key() == summary.key()) && canResume(*newest))
            co_return *newest;
    }
    co_return summary;
}

} // namespace corvane::ui
