/*
 * Closes tabs and stops the runs behind them. A press on the tab's button passes through
 * askOrStop, perhaps a question, then stopProcess and stopSequence, which waits for the run to
 * end, ends the shells, closes the tabs, has the runner forget the run and posts a notice. The
 * waiting steps are coroutines that hold a QPointer to this object and test it after each wait
 * before using it, since the window may go meanwhile. A stop keeps the target taken when it was
 * asked for and compares it with the lookup again later, so that it does not reach a newer run of
 * the same session.
 */
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowClosing.h"

#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

TabClosing::TabClosing(Services services, const WindowID &window, Facets facets)
    : services_(services), window_(window), facets_(facets) {
    // The notices need both the clock and the sleeper. With either absent the pointer stays null,
    // which resumeStopped and stopSequence test for.
    if (services.clock && services.sleeper)
        stopNotices_ = std::make_unique<StopNotices>(*services.clock, *services.sleeper);
}

TabClosing::~TabClosing() = default;

// A tab's key and its run's key can differ, so the session is first turned into the key of its
// run.
bool TabClosing::canStop(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup && canStopRun(lookup->runningKey(session));
}

bool TabClosing::canStopRun(const std::optional<SessionKey> &key) const {
    const RunLookup *lookup = services_.lookup;
    const RunStopping *stopping = services_.stopping;
    // A missing key, a missing lookup and a key without a running entry all end up empty here, and
    // the answer is then no.
    std::optional<RunTable::Running> run = key && lookup ? lookup->running(*key) : std::nullopt;
    return run && stopping && stopping->canStop(*run);
}

bool TabClosing::canClose(const SessionSummary &session) const {
    return !facets_.closing.mustStayOpen(session);
}

void TabClosing::close(const SessionSummary &session) {
    facets_.closing.close(session);
}

// Lets go of the tab in this window without taking it off the open list here, which is what drop
// does. The key to release is passed separately because the runner may hold the run under a key
// other than the tab's.
void TabClosing::putAway(const SessionKey &tab, const SessionKey &releasing) {
    WindowTabs &tabs = facets_.tabs;
    tabs.forgetUse(tab);
    // The use is forgotten in any case, but a tab this window does not hold is neither
    // relinquished nor released to the runner.
    if (!tabs.holds(tab))
        return;
    tabs.relinquish(tab, {});
    QPointer<TabClosing> self(this);
    // The coroutine can outlast this call, so it gets its own copy of the key and not the caller's
    // reference.
    std::vector<SessionKey> released{releasing};
    detach(forget(self, std::move(released)), "forgetting a put-away session");
}

void TabClosing::drop(const SessionKey &tab, const SessionKey &releasing) {
    if (OpenSessions *open = services_.openSessions)
        open->remove({tab});
    facets_.tabs.forgetUse(tab);
    QPointer<TabClosing> self(this);
    std::vector<SessionKey> released{releasing};
    detach(forget(self, std::move(released)), "forgetting a dropped session");
}

// Releases the keys one after another. The window and the stopping are read anew for each key, as
// the wait before may have outlasted them; the loop ends there if either is gone.
QCoro::Task<> TabClosing::forget(QPointer<TabClosing> self, std::vector<SessionKey> keys) {
    for (const SessionKey &key : keys) {
        if (!self)
            co_return;
        RunStopping *stopping = self->services_.stopping;
        if (!stopping)
            co_return;
        SessionKey released = key;
        co_await stopping->forget(std::move(released));
    }
}

void TabClosing::closeOpenSession() {
    facets_.closing.closeOpenSession();
}

void TabClosing::moveTab(const SessionKey &moved, const SessionKey &target) {
    if (OpenSessions *open = services_.openSessions)
        open->move(moved, target);
    facets_.saving.saveWindowState();
}

void TabClosing::closeOrStop(const SessionSummary &session) {
    // The run is fixed at the press. The later steps compare against this target and do not look
    // up whichever run the session has by then.
    ActionTarget target = ActionTarget::of(session, services_.lookup);
    if (OpenSessions::isPinned(session) && !target.run)
        return; // a pinned tab that does not run stays
    // Tested before the case without a run, because a waiting tab has none to show and would
    // otherwise be closed there.
    if (facets_.foreignViews.isAwaitingServer(session)) {
        Q_EMIT beeped();
        return;
    }
    if (!target.run) {
        facets_.shellActions.closeWithShells(session);
        return;
    }
    if (!canStopRun(target.run)) {
        Q_EMIT beeped();
        return;
    }
    QPointer<TabClosing> self(this);
    detach(askOrStop(self, std::move(target)), "closing or stopping a session");
}

QCoro::Task<> TabClosing::askOrStop(QPointer<TabClosing> self, ActionTarget target) {
    // This refers into target, which lives in the coroutine's own frame and so stays valid across
    // the waits. Target must therefore not be moved from while session is in use.
    const SessionSummary &session = target.session;
    // The survey is read again first, so that the checks below judge the run by its present state
    // and not by what was known at the press.
    if (RunSurvey *survey = self->services_.survey)
        co_await survey->refresh();
    if (!self)
        co_return;
    // Another run of the session came meanwhile: the button was pressed for the one before.
    if (!target.isCurrent(self->services_.lookup)) {
        Q_EMIT self->beeped();
        co_return;
    }
    // The run is still the same one but has ended by itself: there is nothing to stop, so the
    // press becomes a plain close, and a pinned tab stays.
    if (!self->services_.lookup->isLive(target.runKey())) {
        if (!OpenSessions::isPinned(session))
            self->facets_.shellActions.closeWithShells(session);
        co_return;
    }
    SessionSummary asked = session;
    std::vector<std::string> busy =
        co_await self->facets_.shellActions.busyShellProgramsAsking(std::move(asked));
    if (!self)
        co_return;
    // Asking about the shells was another wait, in which the run may have been replaced, so the
    // target is checked a second time.
    const RunLookup *lookup = self->services_.lookup;
    if (!target.isCurrent(lookup)) {
        Q_EMIT self->beeped();
        co_return;
    }
    const FirstStop *firstStop = self->services_.firstStop;
    std::optional<ReportedActivity> activity = lookup ? lookup->activity(session) : std::nullopt;
    // A run whose state is running but which has attention set does not count as mid-turn.
    const bool midTurn =
        activity && !activity->attention && activity->state.kind() == SessionState::Kind::running;
    // The question is skipped only when the first stop was explained, the activity is known, no
    // turn is under way and no shell is busy. An idle run with one busy shell program is still
    // asked about, and so is a run whose activity is unknown.
    if (firstStop && firstStop->hasExplained() && activity && !midTurn && busy.empty()) {
        self->stopProcess(target);
        co_return;
    }
    self->facets_.questions.askToStop(target, std::move(busy));
}

// Works in two passes, first collecting and then removing, so that the open list is not changed
// while it is walked. With A kept, B pinned, C running and D idle without shells, only D goes.
void TabClosing::closeOtherSessions(const SessionSummary &kept) {
    OpenSessions *open = services_.openSessions;
    if (!open)
        return;
    const RunLookup *lookup = services_.lookup;
    WindowTabs &tabs = facets_.tabs;
    std::vector<SessionSummary> closable;
    for (const SessionSummary &entry : open->sessions()) {
        if (entry.key() == kept.key())
            continue;
        // A tab shown in another window is left to that window. One shown in no window counts as
        // belonging to this one.
        if (auto shown = open->windowShowing(entry.key()); shown && !(*shown == window_))
            continue;
        if (OpenSessions::isPinned(entry))
            continue;
        if (lookup && lookup->runningKey(entry))
            continue;
        if (facets_.shellActions.holdsShells(entry))
            continue;
        if (facets_.foreignViews.isAwaitingServer(entry))
            continue;
        closable.push_back(entry);
    }
    if (closable.empty())
        return;
    OpenSessions::KeySet keys;
    std::vector<SessionKey> releasing;
    for (const SessionSummary &entry : closable) {
        keys.insert(entry.key());
        // Running sessions were skipped above, but the runner may still hold a run for an entry.
        // That run's key is the one to release; without one, the entry's own key is used.
        std::optional<SessionKey> held = lookup ? lookup->heldKey(entry) : std::nullopt;
        releasing.push_back(held.value_or(entry.key()));
    }
    open->remove(keys);
    for (const SessionKey &key : keys)
        facets_.tabs.forgetUse(key);
    // Nothing moves when the kept tab is already in front. Otherwise it is brought there, unless
    // another window holds it; then this window only lets go of its front tab, and only if that
    // tab was among those just closed.
    if (const std::optional<SessionSummary> front = tabs.openSession();
        !(front && front->key() == kept.key())) {
        if (!tabs.isHeldElsewhere(kept.key()))
            facets_.opening.reveal(kept);
        else if (front && keys.contains(front->key()))
            tabs.relinquish(front->key(), {});
    }
    facets_.saving.saveWindowState();
    QPointer<TabClosing> self(this);
    detach(forget(self, std::move(releasing)), "forgetting closed sessions");
}

void TabClosing::resumeStopped() {
    if (!stopNotices_ || !stopNotices_->latest() || !stopNotices_->latest()->resumable)
        return;
    // Copied out before the dismissal, which takes down the notice this session is read from.
    SessionSummary session = *stopNotices_->latest()->resumable;
    stopNotices_->dismiss();
    facets_.resuming.resume(session, std::nullopt);
}

void TabClosing::answerStopQuestion(ActionTarget asked, bool stopping) {
    WindowQuestions &questions = facets_.questions;
    // An answer that comes when no question is open any more, such as a second click, does
    // nothing.
    if (!questions.stoppingSession())
        return;
    // Either answer counts as having read the explanation, so even a no lets askOrStop skip the
    // question later for an idle run.
    if (questions.stoppingExplains())
        if (FirstStop *firstStop = services_.firstStop)
            firstStop->explained();
    // stopProcess clears the question itself, so only the no has to do it here.
    if (stopping)
        stopProcess(std::move(asked));
    else
        questions.setStoppingSession(std::nullopt);
}

std::string TabClosing::stopMessage() const {
    const WindowQuestions &questions = facets_.questions;
    std::string text;
    if (!questions.stoppingExplains()) {
        text = "The conversation is kept and can be resumed. What the agent is part-way through "
               "is not.";
    } else {
        text = "This ends the agent's process, not just its current reply.";
        if (const auto &conversation = questions.stoppingConversation();
            conversation && conversation->exists) {
            // A listed, resumable conversation gives "The conversation stays", its place, then ",
            // and Resume picks it up again."; one that is neither gives "The conversation is
            // kept."
            std::string clause = conversation->isInProjectList
                                     ? "The conversation stays " + conversation->placeInList()
                                     : std::string("The conversation is kept");
            text +=
                " " + clause + (conversation->resumable ? ", and Resume picks it up again." : ".");
        }
        const RunLookup *lookup = services_.lookup;
        std::optional<ReportedActivity> activity;
        if (lookup && questions.stoppingSession())
            activity = lookup->activity(*questions.stoppingSession());
        // Unknown activity counts as work in progress, so the warning is given when in doubt. This
        // matches askOrStop, which also asks in that case.
        const bool atWork = !activity || (!activity->attention &&
                                          activity->state.kind() == SessionState::Kind::running);
        if (atWork)
            text += " What the agent is in the middle of is lost.";
    }
    const std::vector<std::string> &programs = questions.stoppingShellPrograms();
    if (!programs.empty())
        text +=
            " " + ShellClosing::running(programs) + " in its terminal, and stopping ends it too.";
    return text;
}

void TabClosing::stopProcess(const SessionSummary &session) {
    stopProcess(ActionTarget::of(session, services_.lookup));
}

void TabClosing::stopProcess(ActionTarget target) {
    // Cleared before any check, so the question goes away even when the stop is then refused.
    facets_.questions.setStoppingSession(std::nullopt);
    const RunLookup *lookup = services_.lookup;
    if (!lookup || !services_.stopping)
        return;
    // A live run that cannot be stopped is refused, but a current run that has already ended
    // passes: its tabs are still closed and the run forgotten, only without a notice.
    if (!target.isCurrent(lookup) || (lookup->isLive(target.runKey()) && !canStopRun(target.run))) {
        Q_EMIT beeped();
        return;
    }
    const SessionSummary &session = target.session;
    const SessionKey run = target.runKey();
    // Several tabs can stand for one run, by the session's key, by the run's key or through the
    // lookup. They are gathered before the stop, while the lookup still ties them to it.
    KeySet tabs;
    if (const OpenSessions *open = services_.openSessions)
        for (const SessionSummary &entry : open->sessions())
            if (entry.key() == session.key() || entry.key() == run ||
                lookup->runningKey(entry) == run)
                tabs.insert(entry.key());
    const std::optional<MachineID> &machine = target.machine;
    // Stays empty for a run without a machine. A machine that has no badge is called "another
    // computer".
    std::optional<std::string> machineName;
    if (machine) {
        machineName = "another computer";
        if (const MachinesModel *machines = services_.machines)
            if (auto badge = machines->badges().find(*machine); badge != machines->badges().end())
                machineName = badge->second.name;
    }
    // Read before the stop, since afterwards the run is no longer live. It decides whether a
    // resume target is sought and a notice posted.
    const bool wasLive = lookup->isLive(run);
    QPointer<TabClosing> self(this);
    SessionKey runKey = run;
    SessionSummary stopped = session;
    detach(stopSequence(self, runKey, wasLive, stopped, std::move(tabs), std::move(machineName)),
           "stopping a session");
}

QCoro::Task<> TabClosing::stopSequence(QPointer<TabClosing> self, SessionKey run, bool wasLive,
                                       SessionSummary session, KeySet tabs,
                                       std::optional<std::string> machineName) {
    // The stopping lives as long as the runner, which may outlive this window.
    QPointer<RunStopping> stopping(self->services_.stopping);
    SessionKey stopped = run;
    const bool ended = co_await stopping->stopAndWait(std::move(stopped));
    // A run that did not end keeps its shells and tabs, and the runner is not told to forget it.
    if (!stopping || !ended)
        co_return;
    if (!self) {
        // The window went while the run stopped: the runner outlives it and still lets the ended
        // run go, as the stop asked; its tab, if any, then shows the conversation.
        SessionKey forgotten = run;
        co_await stopping->forget(std::move(forgotten));
        co_return;
    }
    SessionSummary resumeFrom = session;
    if (RunResuming *resuming = self->services_.resuming; wasLive && resuming) {
        SessionSummary asked = session;
        resumeFrom = co_await resuming->resumeTarget(std::move(asked));
        if (!self || !stopping)
            co_return;
    }
    for (const SessionKey &tab : tabs) {
        SessionKey owner = tab;
        const bool gone = co_await self->facets_.shellActions.endShells(std::move(owner));
        (void)gone; // a shell that survived keeps its tab through the close below
        if (!self)
            co_return;
    }
    if (const OpenSessions *open = self->services_.openSessions) {
        // The entries are copied first because closing one can change the list being walked. The
        // list is read after the waits, so a tab that left it meanwhile is not closed again.
        std::vector<SessionSummary> closing;
        for (const SessionSummary &entry : open->sessions())
            if (tabs.contains(entry.key()))
                closing.push_back(entry);
        for (const SessionSummary &entry : closing)
            self->close(entry);
    }
    // The run is forgotten only after its tabs are closed. The stopping is tested again because it
    // too may have gone during the waits above.
    if (stopping) {
        SessionKey forgotten = run;
        co_await stopping->forget(std::move(forgotten));
    }
    if (!self || !wasLive)
        co_return;
    SessionSummary asked = session;
    std::optional<SessionSummary> resuming = resumeFrom;
    StoppedConversation conversation =
        co_await self->facets_.questions.stoppedConversation(std::move(asked), std::move(resuming));
    if (!self || !self->stopNotices_)
        co_return;
    // The second argument is what resumeStopped later finds in the latest notice; without a value
    // there, it does nothing.
    self->stopNotices_->post(StopNotices::text(session, machineName, conversation),
                             StopNotices::resumable(conversation));
}

} // namespace corvane::ui
