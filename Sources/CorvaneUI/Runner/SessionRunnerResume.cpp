// Resuming listed sessions and restarting runs.
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"

#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"

namespace corvane::ui {

std::string SessionRunner::machineName(const MachineID &machine) const {
    return RunnerContext::machineName(machine);
}

// Empty means the session can be resumed; otherwise the text says why not. The order matters: a
// computer that is not connected is named before anything about the session, and the session's own
// state before the agent's installation, so the person reads the first obstacle in the way.
std::optional<std::string> SessionRunner::resumeBlockedReason(const SessionSummary &summary) const {
    const std::string agent(displayName(summary.provider()));
    const auto machine = summary.machine();
    if (machine && !machineConnected(summary.key())) {
        auto computers = machines();
        const std::string name = machineName(*machine);
        // The computers are held weakly and may be gone, so a plain sentence stands in for theirs.
        if (!computers)
            return name + " is not connected";
        return computers->notConnectedClause(name, *machine);
    }
    if (summary.availability() == SessionAvailability::transcriptDeleted)
        return std::string("Transcript deleted · can't resume");
    // A provisional key has no conversation behind it yet that the agent could take up again.
    if (summary.key().isProvisional())
        return agent + " never reached its first turn, so there is nothing to resume";
    auto found = installations_->availability().find(summary.instance());
    // Worded before the cases are told apart because two of them use it: a local agent with no
    // recorded answer, and one whose answer says it is not installed.
    const std::string notFoundHere =
        agent + " was not found" +
        MachineWording::searchedPathClause(found == installations_->availability().end()
                                               ? std::nullopt
                                               : found->second.searchedPath()) +
        "; if it is installed, set where in Settings › Agents";
    // No recorded answer blocks a local session only. For a remote one it proves nothing about the
    // agent there, so the resume is let through.
    if (found == installations_->availability().end())
        return machine ? std::nullopt : std::optional(notFoundHere);
    const auto &value = found->second;
    if (value.isInstalled()) {
        if (value.capabilities().contains(ProviderCapabilities::resume()))
            return std::nullopt;
        return "The installed " + agent + " cannot resume sessions";
    }
    // An agent that was found but cannot be used gives its own reason, which says more than the
    // not-found texts below.
    if (auto reason = value.unusableReason())
        return *reason;
    if (machine)
        return RemoteSessionWording::notFound(summary.provider(), machineName(*machine));
    return notFoundHere;
}

// A live run of the session is returned as it is, without a launch. A key whose run has ended does
// not stop the launch.
QCoro::Task<std::optional<SessionKey>>
SessionRunner::resume(SessionSummary summary, std::optional<std::filesystem::path> folder) {
    if (auto key = runningKey(summary); key && isLive(*key))
        co_return key;
    const auto request = Request::resume(std::move(summary), std::move(folder));
    co_return co_await launching_->launch(request);
}

// Empty unless the run is live, on a host of Corvane's, stoppable and on a connected computer. A
// restart first has to end the run, so each of these is needed before it can be offered.
std::optional<SessionKey> SessionRunner::restartableKey(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run || !run->isLive() || !run->execution.host().isCorvanes() ||
        !stopping_->canStop(*run) || !machineConnected(*key))
        return std::nullopt;
    return key;
}

// Decides what a restarted run should continue, from the conversations it writes and then from its
// key. Empty means that the choice would be a guess.
std::optional<SessionRunner::RestartTarget>
SessionRunner::restartTarget(const SessionKey &key) const {
    const auto *run = entry(key);
    if (!run)
        return std::nullopt;
    const ProviderInstance own = run->instance();
    // Conversations of other instances are left out, and the set folds repeated entries into one.
    std::unordered_set<ProviderSessionID> ids;
    for (const auto &conversation : run->writing)
        if (conversation.instance == own && conversation.sessionID)
            ids.insert(*conversation.sessionID);
    const bool bound = !key.isProvisional();
    // With nothing being written, a key bound to a session still names its conversation, while a
    // provisional one leaves just a fresh start.
    if (ids.empty())
        return bound ? RestartTarget::ofConversation(key) : RestartTarget::newSession();
    // The one conversation being written wins over the key: a run launched as A that now writes B
    // is restarted on B.
    if (ids.size() == 1)
        return RestartTarget::ofConversation(
            SessionKey::session(run->execution.provider(), *ids.begin()).qualified(key.machine()));
    // With several, only the key can settle it. Writing A and B under key A gives A; under key C,
    // or under a provisional key, there is no answer.
    if (bound)
        for (const auto &id : ids)
            if (id.rawValue == key.identifier())
                return RestartTarget::ofConversation(key);
    return std::nullopt;
}

// Opens a view here on a session that runs elsewhere, with no question asked. A session already
// live in the application is refused at once, and one without a prompt gives nothing.
QCoro::Task<std::optional<SessionKey>> SessionRunner::reopenForeignView(SessionSummary summary) {
    if (isLive(summary.key()))
        co_return std::nullopt;
    auto token = life();
    auto prompt = co_await elsewhere_->externalSessions(summary, std::nullopt);
    if (!token.alive() || !prompt)
        co_return std::nullopt;
    // The first action that opens here and names a process is taken, and its result is final: if
    // openHere fails, later actions are not tried.
    for (const auto &action : prompt->actions) {
        if (action.kind != core::ExternalSessionPrompt::Action::Kind::openHere || !action.process)
            continue;
        // Taken from the same prompt as the process, so that the proof and the process it speaks
        // for go to openHere together.
        const auto proof = prompt->proof(*action.process);
        const ProcessRef process = *action.process;
        co_return co_await elsewhere_->openHere(summary, action.target, process, proof);
    }
    co_return std::nullopt;
}

// Follows a conversation to where it now continues. Each replacement is put through
// resumeBlockedReason before it is returned; the summary itself is returned untested, so the
// caller must still ask about it.
QCoro::Task<SessionSummary> SessionRunner::resumeTarget(SessionSummary summary) {
    auto token = life();
    if (runningKey(summary))
        co_return summary;
    auto launcher = services_.launcher;
    if (auto held = heldKey(summary)) {
        if (const auto *run = entry(*held)) {
            std::unordered_set<SessionKey> keys;
            for (const auto &conversation : run->writing)
                if (conversation.instance == summary.instance() && conversation.sessionID)
                    keys.insert(
                        SessionKey::session(conversation.instance.provider, *conversation.sessionID)
                            .qualified(conversation.instance.machine));
            // Two or more conversations would leave the choice open, so the held run is then
            // ignored.
            if (keys.size() == 1) {
                const SessionKey other = *keys.begin();
                // The held run still writes the very session asked for, so there is no need to
                // look for a newer segment.
                if (other == summary.key())
                    co_return summary;
                auto job8 = [launcher, other] { return launcher->session(other); };
                auto listed = co_await offMain(*services_.background, job8);
                if (!token.alive())
                    co_return summary;
                if (listed && !resumeBlockedReason(*listed))
                    co_return *listed;
            }
        }
    }
    // Without a conversation id there is nothing to tie segments together by, and the lookup is
    // skipped.
    if (summary.conversationID()) {
        auto job9 = [launcher, key = summary.key()] { return launcher->newestSegment(key); };
        auto newest = co_await offMain(*services_.background, job9);
        if (!token.alive())
            co_return summary;
        if (newest && !(newest->key() == summary.key()) && !resumeBlockedReason(*newest))
            co_return *newest;
    }
    co_return summary;
}

} // namespace corvane::ui
