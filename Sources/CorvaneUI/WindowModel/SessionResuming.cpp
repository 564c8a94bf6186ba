/*
 * Carries a resume from the request to the opened tab: the session is marked as starting, the
 * runner's work is awaited in a detached coroutine, and the outcome becomes an open tab, a prompt
 * or a reported failure. An answer to a prompt takes that prompt down first, then runs a coroutine
 * of its own, which may bring up another prompt. These coroutines are static and hold this object
 * through a QPointer, tested again after the wait, because the window can go while the runner
 * works. A mark set before a coroutine starts must come off at its end, or the session goes on
 * showing as starting.
 */
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowRows.h"

namespace corvane::ui {

SessionResuming::SessionResuming(Services services, Facets facets)
    : services_(services), facets_(facets) {}

// Builds a changed copy and leaves the session passed in alone. Only the project, the folder, the
// availability and the field after the folder differ; the key stays the same, so marks and tabs
// found by key still match.
SessionSummary SessionResuming::inFolder(const SessionSummary &session,
                                         const std::filesystem::path &folder) const {
    const std::optional<MachineID> machine = session.machine();
    std::optional<ProjectRef> project = facets_.starting.knownProject(folder, machine);
    // A folder that no listed project covers gets a project reference made from the folder itself,
    // keyed by machine and path together, so the same path on two machines is not taken for one
    // project.
    if (!project)
        project = ProjectRef{ProjectKey::canonicalFor(machine, folder),
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             false,
                             machine};
    // A known project may still carry the missing flag from before. It is cleared on this local
    // copy, not in the list it came from.
    project->isMissing = false;
    // Only `folderMissing` is lifted, since the new folder replaces the one that went. Any other
    // availability has a different cause and is carried over unchanged.
    const SessionAvailability availability =
        session.availability() == SessionAvailability::folderMissing ? SessionAvailability::ok
                                                                     : session.availability();
    return SessionSummary(
        session.key(), session.provider(), session.displayName(), session.displayNameSource(),
        std::move(project), folder, std::nullopt, session.gitBranch(), session.firstQuery(),
        session.lastQuery(), session.createdAt(), session.lastActivityAt(), session.lastOpenedAt(),
        session.origin(), availability, session.isPinned(), session.isArchived(), session.tags(),
        session.conversationID(), session.segmentCount(), session.earlierTitles(),
        session.userProjects());
}

// Takes the complete set and not a difference: a caller that adds one key has to pass the keys
// still restarting along with it.
void SessionResuming::setRestarting(KeySet keys) {
    assign(restarting_, std::move(keys), &SessionResuming::restartingChanged);
}

// All five parts are required together, even for work that uses one or two of them, so the code
// behind this check uses the pointers without testing each one again.
bool SessionResuming::hasRunner() const {
    const Services &services = services_;
    return services.resuming && services.lookup && services.elsewhere && services.launching &&
           services.installations;
}

// Reads both sets through their tracking accessors and not the fields, so a view that asks this is
// tied to the change signals of both.
bool SessionResuming::isStarting(const SessionKey &key) const {
    return resumeRequested().contains(key) || restarting().contains(key);
}

// The set keeps no count: marking a key twice leaves one entry, and a single `unmark` removes it.
// The check beforehand keeps a repeated mark from signalling a change that did not happen.
void SessionResuming::mark(const SessionKey &key) {
    if (!resumeRequested_.contains(key))
        mutate(
            resumeRequested_, [&](KeySet &keys) { keys.insert(key); },
            &SessionResuming::resumeRequestedChanged);
}

void SessionResuming::unmark(const SessionKey &key) {
    if (resumeRequested_.contains(key))
        mutate(
            resumeRequested_, [&](KeySet &keys) { keys.erase(key); },
            &SessionResuming::resumeRequestedChanged);
}

void SessionResuming::setExternalPrompt(std::optional<core::ExternalSessionPrompt> prompt) {
    assignAlways(externalPrompt_, std::move(prompt), &SessionResuming::externalPromptChanged);
}

void SessionResuming::setUnansweredMachinePrompt(
    std::optional<core::UnansweredMachinePrompt> prompt) {
    assignAlways(unansweredMachinePrompt_, std::move(prompt),
                 &SessionResuming::unansweredMachinePromptChanged);
}

void SessionResuming::dismissExternalPrompt() {
    setExternalPrompt(std::nullopt);
}

void SessionResuming::dismissUnansweredMachinePrompt() {
    setUnansweredMachinePrompt(std::nullopt);
}

void SessionResuming::resume(const SessionSummary &session,
                             std::optional<std::filesystem::path> folder) {
    if (!hasRunner())
        return;
    // The target is taken now, while the gesture is being handled, so the later steps compare
    // against the runs as they stood at this moment.
    resume(ActionTarget::of(session, services_.lookup), std::move(folder));
}

void SessionResuming::resume(const ActionTarget &target,
                             std::optional<std::filesystem::path> folder) {
    if (!hasRunner())
        return;
    // Marked before the coroutine is started, so the session already shows as starting when this
    // call returns. `resumeMarked` takes the mark off.
    mark(target.key());
    ActionTarget resumed = target;
    // The agent runs in the chosen folder from now on: the tab, the front and what follows them
    // (title, row, status bar, file panel) show it, not the folder that went.
    if (folder) {
        resumed.session = inFolder(target.session, *folder);
        facets_.rows.refresh(resumed.session);
    }
    detach(resumeMarked(QPointer<SessionResuming>(this), std::move(resumed), std::move(folder)),
           "resuming a session");
}

QCoro::Task<> SessionResuming::resumeMarked(QPointer<SessionResuming> self, ActionTarget target,
                                            std::optional<std::filesystem::path> folder) {
    // Lives in the coroutine's frame, which outlasts the awaited call below, so the lambda may
    // hold it by reference. It stays empty if the runner settles the resume before naming a
    // session.
    std::optional<SessionKey> resumedKey;
    // The session the resume acts on shows as starting too, once it is known.
    auto targeted = [self, &resumedKey](const SessionSummary &resumed) {
        resumedKey = resumed.key();
        if (self)
            self->mark(resumed.key());
    };
    // Copied out first, because the target is moved into the call and its key is needed again
    // after the wait.
    const SessionKey asked = target.key();
    co_await resumeThrough(self, std::move(target), std::move(folder), targeted);
    if (!self)
        co_return;
    // Two marks can be set: one for the session asked for and one for the session the runner
    // chose. When both are the same key, the second `unmark` finds nothing and does nothing.
    if (resumedKey)
        self->unmark(*resumedKey);
    self->unmark(asked);
}

// Sets no marks itself and passes no `targeted` callback, so a caller that wants the session shown
// as starting has to mark and unmark it, as `askAgain` does. Members are read only before the
// wait; after it, `resumeThrough` goes by its QPointer.
QCoro::Task<> SessionResuming::resumeAskingFirst(SessionSummary session,
                                                 std::optional<std::filesystem::path> folder) {
    if (!hasRunner())
        co_return;
    co_await resumeThrough(QPointer<SessionResuming>(this),
                           ActionTarget::of(session, services_.lookup), std::move(folder), {});
}

QCoro::Task<> SessionResuming::resumeThrough(QPointer<SessionResuming> self, ActionTarget target,
                                             std::optional<std::filesystem::path> folder,
                                             std::function<void(const SessionSummary &)> targeted) {
    // Watched across the wait, as it goes with the runner; the resuming, which is no object to
    // watch, checks the window itself through `wants`.
    QPointer<RunLaunching> launching(self->services_.launching);
    std::optional<SessionSummary> resumed;
    RunResuming::Asker asker{
        .wants = [self] { return !self.isNull(); },
        .targeted =
            [&resumed, targeted](const SessionSummary &session) {
                resumed = session;
                if (targeted)
                    targeted(session);
            },
    };
    // The session and the folder are kept as copies, since the originals are moved into the
    // runner's call and both are needed to read its outcome.
    const SessionSummary asked = target.session;
    const std::optional<std::filesystem::path> where = folder;
    const ResumeOutcome outcome =
        co_await self->services_.resuming->resumeIfClear(std::move(target), std::move(folder),
                                                         std::move(asker));
    if (!self)
        co_return;
    // A resume refused for a reason the views tell, or settled by the one already launching,
    // leaves the window as it is.
    if (const auto *elsewhere = std::get_if<ResumeOutcome::RunningElsewhere>(&outcome.value)) {
        self->setExternalPrompt(elsewhere->prompt);
    } else if (const auto *silent =
                   std::get_if<ResumeOutcome::MachineDidNotAnswer>(&outcome.value)) {
        self->setUnansweredMachinePrompt(silent->prompt);
    } else if (std::holds_alternative<ResumeOutcome::Launched>(outcome.value) ||
               std::holds_alternative<ResumeOutcome::AlreadyRunning>(outcome.value)) {
        // Without a session named by the runner, the one asked for is opened. If the runner chose
        // another, that one still carries its own folder and is moved to the chosen one. For
        // example, A is resumed in /new and the runner picks B, kept in /old: B opens showing
        // /new. When A itself comes back from a gesture, `resume` has already put it in /new.
        SessionSummary opened = resumed.value_or(asked);
        if (where && !(opened == asked))
            opened = self->inFolder(opened, *where);
        self->facets_.opening.open(opened, true);
    } else if (const auto *failed = std::get_if<ResumeOutcome::Failed>(&outcome.value)) {
        // The launching belongs to the runner and may have gone during the wait even though the
        // window is still there, so it is tested separately from `self`.
        if (launching)
            launching->setLaunchFailure(failed->error);
        // The launcher found the folder gone and had the index mark the sessions kept there:
        // the window shows the session asked for as the store now holds it, whatever is in
        // front by now, and its bar offers to locate the folder.
        if (failed->error.kind() == CorvaneError::Kind::projectFolderMissing)
            detach(self->facets_.rows.refreshShown({asked.key()}),
                   "showing a session whose folder went");
    }
}

// Unlike the other answers, this one sets no mark, so the session does not show as starting while
// it is opened. The prompt goes down even when there is no runner to act on the answer.
void SessionResuming::openExternalHere(const core::ExternalSessionPrompt &prompt,
                                       std::string tmuxTarget, ProcessRef process) {
    dismissExternalPrompt();
    if (!hasRunner())
        return;
    QPointer<SessionResuming> self(this);
    core::ExternalSessionPrompt answered = prompt;
    detach(openHere(self, std::move(answered), std::move(tmuxTarget), std::move(process)),
           "opening a session that runs elsewhere");
}

QCoro::Task<> SessionResuming::openHere(QPointer<SessionResuming> self,
                                        core::ExternalSessionPrompt prompt, std::string tmuxTarget,
                                        ProcessRef process) {
    QPointer<ElsewhereSessions> elsewhere(self->services_.elsewhere);
    // The proof is looked up by the process, so it has to be taken before `process` is moved into
    // the call below. It is empty when the prompt holds none for that process.
    std::optional<core::ExternalSessionPrompt::Stoppable> proof = prompt.proof(process);
    SessionSummary session = prompt.session;
    std::optional<SessionKey> key = co_await elsewhere->openHere(
        std::move(session), std::move(tmuxTarget), std::move(process), std::move(proof));
    // No key means nothing was opened, so neither the usage count nor the tab is touched.
    if (!self || !elsewhere || !key)
        co_return;
    // Only a session on another machine counts as remote use, and the counters themselves may be
    // absent.
    if (prompt.session.machine())
        if (std::shared_ptr<UsageCounters> usage = self->services_.installations->usage())
            usage->record(UsageWeek::Used{UsageWeek::Feature::remote});
    self->facets_.opening.open(prompt.session, true);
}

void SessionResuming::stopExternalAndResume(
    const core::ExternalSessionPrompt &prompt,
    std::vector<core::ExternalSessionPrompt::Stoppable> stopping) {
    // On false nothing was marked, so returning here leaves no mark behind.
    if (!beginAnswer(prompt))
        return;
    detach(takeOver(QPointer<SessionResuming>(this), prompt, std::move(stopping)),
           "taking over a session that runs elsewhere");
}

QCoro::Task<>
SessionResuming::takeOver(QPointer<SessionResuming> self, core::ExternalSessionPrompt prompt,
                          std::vector<core::ExternalSessionPrompt::Stoppable> stopping) {
    ElsewhereSessions *elsewhere = self->services_.elsewhere;
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    ElsewhereSessions::Takeover outcome =
        co_await elsewhere->takeOver(std::move(session), std::move(folder), std::move(stopping));
    if (!self)
        co_return;
    // Only `resumed` opens a tab. The two asking outcomes put up a fresh prompt in place of the
    // one just answered, so the user may go round more than once; `notResumed` changes nothing but
    // the mark.
    switch (outcome.kind) {
    case ElsewhereSessions::Takeover::Kind::resumed:
        self->facets_.opening.open(prompt.session, true);
        break;
    case ElsewhereSessions::Takeover::Kind::machineDidNotAnswer:
        self->setUnansweredMachinePrompt(outcome.unanswered);
        break;
    case ElsewhereSessions::Takeover::Kind::ask:
        self->setExternalPrompt(outcome.prompt);
        break;
    case ElsewhereSessions::Takeover::Kind::notResumed:
        break;
    }
    // Reached from every case of the switch, so the mark from `beginAnswer` comes off even when
    // the takeover ends in another prompt. If the window went, the set went with it and nothing is
    // left to clear.
    self->unmark(prompt.session.key());
}

void SessionResuming::resumeAfterCodex(const core::ExternalSessionPrompt &prompt) {
    answerExternalPrompt(prompt, false, "resuming after another agent");
}

void SessionResuming::resumeAlongsideExternal(const core::ExternalSessionPrompt &prompt) {
    answerExternalPrompt(prompt, true, "starting a second agent");
}

void SessionResuming::answerExternalPrompt(const core::ExternalSessionPrompt &prompt,
                                           bool alongside, const char *what) {
    if (!beginAnswer(prompt))
        return;
    detach(resumeWithout(QPointer<SessionResuming>(this), prompt, alongside), what);
}

// An answer to the prompt takes it down; with a runner, its session shows as under way until
// the answer's work ends.
bool SessionResuming::beginAnswer(const core::ExternalSessionPrompt &prompt) {
    dismissExternalPrompt();
    if (!hasRunner())
        return false;
    mark(prompt.session.key());
    return true;
}

QCoro::Task<> SessionResuming::resumeWithout(QPointer<SessionResuming> self,
                                             core::ExternalSessionPrompt prompt, bool alongside) {
    const Services services = self->services_;
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    std::optional<SessionKey> key;
    // Both calls resume without the check for other processes that `resumeIfClear` makes, because
    // the user has just answered that question. They give back only a key or nothing, so no prompt
    // can follow from here.
    if (alongside)
        key = co_await services.elsewhere->resumeAlongside(std::move(session), std::move(folder));
    else
        key = co_await services.resuming->resume(std::move(session), std::move(folder));
    if (!self)
        co_return;
    // The key serves only as the sign that a run started; the tab is opened for the prompt's own
    // session.
    if (key)
        self->facets_.opening.open(prompt.session, true);
    self->unmark(prompt.session.key());
}

void SessionResuming::askMachineAgain(const core::UnansweredMachinePrompt &prompt) {
    dismissUnansweredMachinePrompt();
    if (!hasRunner())
        return;
    // Marked here because `resumeAskingFirst` marks nothing; `askAgain` takes the mark off once
    // the check and any resume are over.
    mark(prompt.session.key());
    QPointer<SessionResuming> self(this);
    core::UnansweredMachinePrompt answered = prompt;
    detach(askAgain(self, std::move(answered)), "asking a computer again");
}

QCoro::Task<> SessionResuming::askAgain(QPointer<SessionResuming> self,
                                        core::UnansweredMachinePrompt prompt) {
    SessionSummary session = prompt.session;
    std::optional<std::filesystem::path> folder = prompt.directory;
    // Goes through the full check again, so a machine that stays silent brings the same kind of
    // prompt back, and one that answers may reveal a run elsewhere. The session and folder are
    // handed over as copies, which leaves the prompt's key intact for the `unmark` below.
    co_await self->resumeAskingFirst(std::move(session), std::move(folder));
    if (self)
        self->unmark(prompt.session.key());
}

} // namespace corvane::ui
