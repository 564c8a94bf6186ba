/*
 * Answers a phone's request to resume a stored session, and words the replies about sessions that
 * already run or have just been resumed. The request first rules out a session that is running or
 * whose folder is missing, then asks the sessions port to resume it and turns each outcome but a
 * launch into a reply. A launch is noted and handed on to be followed, and that result is the
 * answer. The reply helpers suspend nothing and choose their wording by whether a name for the
 * session's entry is known.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneUI/Machines/MachinesModel.h"

namespace corvane::ui {

namespace Replies = core::ConsoleReplies;

QCoro::Task<std::string> PhoneInterpreter::resume(SessionKey key) {
    if (auto launched = services_.sessions->session(key); launched && launched->isLive)
        co_return alreadyRunning(*launched);
    // The token is copied into the coroutine before the first suspension and checked after each
    // wait that is followed by more work. Once it is no longer alive the coroutine ends with an
    // empty reply and touches no member again.
    const Token life = life_;
    const auto summary = co_await storedSession(key);
    if (!life.alive())
        co_return std::string();
    if (!summary)
        co_return std::string(Replies::sessionGone);
    const std::string title = Replies::literal(summary->displayName());
    // The first check went by key alone. This one goes by the stored summary, and also sees a
    // session that started while the summary was being read.
    if (auto running = services_.sessions->runningSession(*summary))
        co_return alreadyRunning(*running);
    if (summary->availability() == SessionAvailability::folderMissing)
        co_return Replies::folderGone(title);

    const ResumeOutcome outcome = co_await services_.sessions->resumeIfClear(*summary);
    if (!life.alive())
        co_return std::string();
    if (const auto *running = std::get_if<ResumeOutcome::AlreadyRunning>(&outcome.value)) {
        // The outcome carries just a key. If no session is found under it now, the reply does
        // without a name.
        if (auto session = services_.sessions->session(running->key))
            co_return alreadyRunning(*session);
        co_return std::string(Replies::alreadyRunningUnnamed);
    }
    if (const auto *blocked = std::get_if<ResumeOutcome::Blocked>(&outcome.value))
        co_return Replies::cannotResume(title, blocked->reason);
    if (std::holds_alternative<ResumeOutcome::RunningElsewhere>(outcome.value))
        co_return Replies::runningOutsideCorvane(title);
    if (const auto *silent = std::get_if<ResumeOutcome::MachineDidNotAnswer>(&outcome.value))
        co_return Replies::notAnswering(Replies::literal(silent->prompt.machineName));
    if (std::holds_alternative<ResumeOutcome::AlreadyStarting>(outcome.value))
        co_return Replies::resumeFailed(
            title, reason(CorvaneError::launchFailed(
                       summary->provider(), "it is already being resumed at the computer")));
    if (const auto *failed = std::get_if<ResumeOutcome::Failed>(&outcome.value))
        co_return Replies::resumeFailed(title, reason(failed->error));

    // Every other outcome has returned by now, so the result must be Launched. An outcome added to
    // the variant needs its own branch above, or the std::get below throws
    // std::bad_variant_access.
    const std::string folder = folderName(*summary);
    note("Resumed " + summary->displayName() + " (" + folder + ")");
    std::optional<std::filesystem::path> path = summary->workingDirectory();
    // The project's path stands in only when the session has no working directory. With neither,
    // the folder's name is shown instead of a path.
    if (!path && summary->project())
        path = summary->project()->path;
    std::string shown = folder;
    if (path) {
        if (!summary->machine()) {
            shown = Replies::displayPath(ProjectKey::canonical(*path), services_.home.string());
        } else {
            // The home of another computer may not be known. It then stays empty, and this
            // computer's home is not used in its place.
            std::string home;
            if (services_.machines)
                if (auto found = services_.machines->homes().find(*summary->machine());
                    found != services_.machines->homes().end())
                    home = found->second;
            shown = Replies::displayPath(ProjectKey::canonicalOnAnotherMachine(*path), home);
        }
        shown = Replies::literalPath(shown);
    }
    PhoneLaunch launch{std::get<ResumeOutcome::Launched>(outcome.value).key,
                       Replies::literal(folder),
                       folder,
                       shown,
                       std::nullopt,
                       std::nullopt,
                       summary};
    co_return co_await follow(std::move(launch), std::nullopt);
}

// The name in the list comes first. Without one, a session of Corvane's own that has no bridge and
// rejoins no entry is reported as not in the list, and the rest get the unnamed reply.
std::string PhoneInterpreter::alreadyRunning(const ConsoleRunningSession &running) const {
    if (auto name = listedName(running))
        return Replies::alreadyRunning(Replies::literal(*name));
    if (running.isCorvanes && running.bridges.empty() && !running.rejoinsEntry())
        return std::string(Replies::alreadyRunningNotInCodeList);
    return std::string(Replies::alreadyRunningUnnamed);
}

std::string PhoneInterpreter::resumedReply(const ConsoleRunningSession &running,
                                           const SessionSummary &summary) const {
    const std::string title = Replies::literal(summary.displayName());
    const std::string folder = Replies::literal(folderName(summary));
    if (auto name = listedName(running))
        return Replies::resumed(title, folder, Replies::literal(*name));
    // Exactly one bridge and no entry being rejoined means a new entry. With no bridge, with two,
    // or when rejoining, the reply falls through to the wording without a name.
    if (running.bridges.size() == 1 && !running.rejoinsEntry())
        return Replies::resumedInNewEntry(title, folder);
    return Replies::resumedUnderItsName(title, folder);
}

std::string PhoneInterpreter::resuming(const std::optional<ConsoleRunningSession> &running,
                                       const SessionSummary &summary) const {
    std::optional<std::string> entry;
    // A running session decides alone: if it rejoins nothing, the entry stays empty even for a
    // Claude Code summary with a conversation ID. That ID counts only while there is no running
    // session to ask.
    if (running)
        entry = running->rejoining;
    else if (summary.provider() == ProviderID::claudeCode)
        entry = summary.conversationID();
    if (entry) {
        if (auto kept = keptName(*entry, summary.machine()))
            return Replies::resuming(Replies::literal(*kept));
        return std::string(Replies::resumingUnderItsName);
    }
    if (running && running->remoteControlName)
        return Replies::resuming(Replies::literal(*running->remoteControlName));
    return std::string(Replies::resumingInNewEntry);
}

} // namespace corvane::ui
