/*
 * Holds the window's questions and gathers what the stop question has to say. A question about
 * another session takes a new token and starts up to two reads: one finds the stopped conversation
 * in the store, the other asks the computers of remote shells what they run. Each read writes its
 * answer only while its token lives, so a late answer cannot reach a later question. The question
 * counts as ready once the conversation is known and no shell answer is outstanding. The rename,
 * locate and launch-failure questions are plain values without reads.
 */
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunResuming.h"

#include <utility>

namespace corvane::ui {

WindowQuestions::WindowQuestions(Services services, ShellActions &shellActions)
    : services_(services), shellActions_(shellActions) {}

// A session set again under the same key keeps the target it has, so newer details of the session
// do not turn the question to another run. A different session gets its target from the lookup
// now, and no session clears it.
void WindowQuestions::setStoppingSession(std::optional<SessionSummary> session) {
    std::optional<ActionTarget> target;
    if (session)
        target = stoppingTarget_ && stoppingTarget_->key() == session->key()
                     ? *stoppingTarget_
                     : ActionTarget::of(*session, services_.lookup);
    setStopping(std::move(session), std::move(target));
}

void WindowQuestions::setStopping(std::optional<SessionSummary> session,
                                  std::optional<ActionTarget> target) {
    std::optional<SessionSummary> before = stoppingSession_;
    // Stored before the session is assigned, so that an observer of stoppingSessionChanged finds
    // the target that belongs to the new session.
    stoppingTarget_ = std::move(target);
    assign(stoppingSession_, std::move(session), &WindowQuestions::stoppingSessionChanged);
    // Only the keys count. Going from session A to A under a new name updates the summary but
    // keeps the reads under way; going from A to B, or from A to none, goes on below.
    auto keyOf = [](const std::optional<SessionSummary> &s) {
        return s ? std::optional<SessionKey>(s->key()) : std::nullopt;
    };
    if (keyOf(before) == keyOf(stoppingSession_))
        return;
    // Another question, or none: what is still being read for the one before is set aside.
    questionToken_ = questionReads_.begin();
    // Needs the new token, which the shells' read carries. It also runs when there is no question,
    // to clear the programs of the last one.
    noteStoppingShells();
    if (!stoppingSession_)
        return;
    const FirstStop *firstStop = services_.firstStop;
    // Without a FirstStop the explanation is shown.
    assign(stoppingExplains_, !(firstStop && firstStop->hasExplained()),
           &WindowQuestions::stoppingExplainsChanged);
    // Emptied before the look-up starts, so the question is not ready on the conversation of the
    // session before.
    assign(stoppingConversation_, std::optional<StoppedConversation>(),
           &WindowQuestions::stoppingConversationChanged);
    SessionSummary asked = *stoppingSession_;
    QPointer<WindowQuestions> self(this);
    detach(lookUpStopped(std::move(self), questionToken_, std::move(asked)),
           "finding a stopped conversation");
}

// Static, with the object held by a QPointer: the window may be gone when the store answers, and
// the pointer then reads as null.
QCoro::Task<> WindowQuestions::lookUpStopped(QPointer<WindowQuestions> self, Token question,
                                             SessionSummary session) {
    if (!self)
        co_return;
    std::optional<SessionSummary> noResume;
    StoppedConversation found =
        co_await self->stoppedConversation(std::move(session), std::move(noResume));
    // A question answered or replaced meanwhile keeps what it has.
    if (self && question.alive())
        self->assign(self->stoppingConversation_, std::optional<StoppedConversation>(found),
                     &WindowQuestions::stoppingConversationChanged);
}

void WindowQuestions::setStoppingShellPrograms(std::vector<std::string> programs) {
    assign(stoppingShellPrograms_, std::move(programs),
           &WindowQuestions::stoppingShellProgramsChanged);
}

void WindowQuestions::askToStop(const ActionTarget &target, std::vector<std::string> busyShells) {
    // Put aside before setStopping, because noteStoppingShells takes it during that call and then
    // asks no computer. The programs are copied, not moved, since the path for a repeated question
    // still needs them.
    stoppingShellsAnswer_ = ShellsAnswer{target.key(), busyShells};
    setStopping(target.session, target);
    // Asked again about the same session: nothing consumed the answer.
    if (stoppingShellsAnswer_) {
        stoppingShellsAnswer_.reset();
        setStoppingShellPrograms(std::move(busyShells));
    }
}

void WindowQuestions::noteStoppingShells() {
    assign(stoppingShellsAsking_, false, &WindowQuestions::stoppingShellsAskingChanged);
    if (!stoppingSession_) {
        stoppingShellsAnswer_.reset();
        setStoppingShellPrograms({});
        return;
    }
    const SessionSummary session = *stoppingSession_; // observers may change the question
    // Taken out as it is read, so an answer serves one question only; one left for another session
    // is dropped here.
    std::optional<ShellsAnswer> answer = std::exchange(stoppingShellsAnswer_, std::nullopt);
    if (answer && answer->session == session.key()) {
        setStoppingShellPrograms(std::move(answer->programs));
        return;
    }
    // What is known at once is shown first; the answer of the remote computers later replaces the
    // whole list.
    setStoppingShellPrograms(shellActions_.busyShellPrograms(session));
    if (!shellActions_.hasRemoteShells(shellActions_.ownerKey(session)))
        return;
    // Raised before the task starts: a QCoro task runs at once up to its first suspension and
    // could otherwise lower the flag before it is raised, leaving the question waiting.
    assign(stoppingShellsAsking_, true, &WindowQuestions::stoppingShellsAskingChanged);
    QPointer<WindowQuestions> self(this);
    SessionSummary asked = session;
    detach(askShellsComputers(std::move(self), questionToken_, std::move(asked)),
           "asking what runs beside a session to stop");
}

bool WindowQuestions::stoppingQuestionReady() const {
    return stoppingSession() && stoppingConversation() &&
           !track(stoppingShellsAsking_, &WindowQuestions::stoppingShellsAskingChanged);
}

QCoro::Task<> WindowQuestions::askShellsComputers(QPointer<WindowQuestions> self, Token question,
                                                  SessionSummary session) {
    if (!self)
        co_return;
    std::vector<std::string> programs =
        co_await self->shellActions_.busyShellProgramsAsking(std::move(session));
    // An answer for a question that moved on or closed meanwhile is dropped.
    if (self && question.alive()) {
        // The programs come before the flag, since lowering the flag can make the question ready
        // and its words must be complete by then.
        self->setStoppingShellPrograms(std::move(programs));
        self->assign(self->stoppingShellsAsking_, false,
                     &WindowQuestions::stoppingShellsAskingChanged);
    }
}

void WindowQuestions::setRenamingSession(std::optional<SessionSummary> session) {
    assign(renamingSession_, std::move(session), &WindowQuestions::renamingSessionChanged);
}

void WindowQuestions::setLocatingFolder(std::optional<SessionSummary> session) {
    assign(locatingFolder_, std::move(session), &WindowQuestions::locatingFolderChanged);
}

void WindowQuestions::setLaunchFailure(std::optional<CorvaneError> failure) {
    assign(launchFailure_, std::move(failure), &WindowQuestions::launchFailureChanged);
}

std::string WindowQuestions::listName() const {
    const AppSettings *settings = services_.settings;
    return !settings || settings->foldsEarlierSessions() ? "Recent Folders" : "All Folders";
}

QCoro::Task<StoppedConversation>
WindowQuestions::stoppedConversation(SessionSummary stopped,
                                     std::optional<SessionSummary> resuming) {
    QPointer<WindowQuestions> self(this);
    // The session to resume is the one looked up when there is one; `stopped` still decides about
    // the pin below.
    const SessionSummary &lookedUp = resuming ? *resuming : stopped;
    const StoppedConversation notFound{false, false, std::nullopt, "Recent Folders", std::nullopt};
    std::string prefix = lookedUp.key().prefix();
    if (prefix != "claude" && prefix != "codex")
        co_return notFound;

    std::optional<SessionSummary> found;
    core::SessionStore *store = services_.store;
    // The look-up runs off the main thread, so it captures its own copy of the key and the store
    // pointer, nothing of this object.
    SessionKey key = lookedUp.key();
    auto lookUp = [store, key] { return store->session(key); };
    try {
        found = co_await offMain(*services_.background, std::move(lookUp));
    } catch (const std::exception &) {
        found.reset(); // the question goes on without it
    }
    if (!self || !found)
        co_return notFound;
    StoppedConversation conversation;
    conversation.exists = true;
    // A stopped session that is pinned and not archived counts as outside the project list, even
    // when the stored one is available, not automated and not archived. With the pin gone, the
    // same session counts as inside.
    conversation.isInProjectList = found->origin() != SessionOrigin::automated &&
                                   found->availability() == SessionAvailability::ok &&
                                   !found->isArchived() &&
                                   (!stopped.isPinned() || stopped.isArchived());
    if (found->project())
        conversation.project = found->project()->displayName();
    conversation.list = listName();
    // Without a resumer nothing speaks against resuming, and the stored session is offered.
    const RunResuming *resumer = services_.resuming;
    if (!resumer || resumer->canResume(*found))
        conversation.resumable = found;
    co_return conversation;
}

} // namespace corvane::ui
