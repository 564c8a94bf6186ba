/*
 * Fills the callback slots of the runner, its parts and the open list with lambdas that pass each
 * question or event on to the window's facets. A slot holds one callback, so a later claim
 * replaces the earlier one. The lambdas may be called after the window has closed, so they hold it
 * weakly and then give a fallback answer or do nothing.
 */
#include "CorvaneUI/WindowModel/RunnerClaim.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

RunnerClaim::RunnerClaim(Services services, Facets facets) : services_(services), facets_(facets) {}

void RunnerClaim::claimWhenFirst(bool primary) {
    // A filled `isHeld` is the sign that the runner is claimed, so claim() must go on setting it.
    if (SessionRunner *runner = services_.runner)
        if (!runner->isHeld || primary)
            claim(*runner);
}

void RunnerClaim::claim(SessionRunner &runner) {
    QPointer<RunnerClaim> self(this);
    // Until the open-session list decides, every run counts as held and none as in front; a
    // closed window answers the same.
    runner.isHeld = [self](const SessionRunner::Running &run) {
        return !self || self->facets_.runningTabs.stands(run);
    };
    runner.reports().isInFront = [self](const SessionRunner::Running &run) {
        return self && self->facets_.navigation.isInAnyFront(run);
    };
    runner.onEnded = [self] {
        if (self)
            self->facets_.saving.saveWindowState();
    };
    // The lambda is not a coroutine itself: it passes `self` by value, so the coroutine's frame
    // has its own copy and does not lean on the lambda's captures.
    runner.stopping().onQuitting = [self]() -> QCoro::Task<> { return quitSave(self); };
    // A run recorded from anywhere, the phone console included, gets a tab.
    runner.onRecorded = [self](const SessionRunner::Running &run) {
        if (!self)
            return;
        self->facets_.runningTabs.listRecorded(run);
        self->facets_.rows.settleLostMarks();
    };
    runner.onWritingChanged = [self] {
        if (!self)
            return;
        self->facets_.rows.bindLaunchedTabs();
        self->facets_.rows.settleLostMarks();
    };
    runner.hosting().onHostedSurveyed = [self] {
        if (self)
            self->facets_.rows.hostedSurveyed();
    };
    runner.hosting().onMachineAnswered = [self](const MachineID &machine) {
        if (self)
            self->facets_.foreignViews.machineAnswered(machine);
    };
    QPointer<SessionRunner> runnerHeld(&runner);
    // The window's own session decides first. A key it does not know, or a closed window, falls
    // back to the theme the runner's views give for that key, and a runner that is gone too leaves
    // the light theme.
    runner.shells().theme = [self, runnerHeld](const SessionKey &key) {
        if (self)
            if (const std::optional<SessionSummary> session = self->facets_.tabs.session(key))
                return self->shellTheme(*session);
        return runnerHeld ? runnerHeld->views().theme(key) : TerminalTheme::corvaneLight();
    };
    runner.shells().onEmptied = [self](const SessionKey &key) {
        if (self)
            self->facets_.opening.pruneIfClosed(key);
    };
    if (OpenSessions *open = services_.openSessions) {
        QPointer<SessionRunner> held(&runner);
        // The shells follow the tab to its new key even when the window has closed; only the
        // foreign views need the window.
        open->onReplace = [held, self](const SessionKey &from, const SessionKey &to) {
            if (held)
                held->shells().move(from, to);
            if (self)
                self->facets_.foreignViews.moved(from, to);
        };
    }
}

TerminalTheme RunnerClaim::shellTheme(const SessionSummary &session) const {
    const SessionRunner *runner = services_.runner;
    if (!runner)
        return TerminalTheme::corvaneLight();
    // The run's key is passed on, as it can differ from the session's. A session without a run
    // gets its theme from the theme model.
    if (const std::optional<SessionKey> running = runner->lookup().runningKey(session))
        return runner->views().theme(*running);
    if (const ThemeModel *themes = runner->views().themes())
        return themes->theme(session);
    return TerminalTheme::corvaneLight();
}

QCoro::Task<> RunnerClaim::quitSave(QPointer<RunnerClaim> self) {
    // `self` needs no second test, as nothing here touches the window after the await.
    if (self)
        co_await self->facets_.saving.saveForQuit();
}

} // namespace corvane::ui
