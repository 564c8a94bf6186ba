/*
 * Brings back saved tabs that view tmux sessions and keeps track of those still waiting for a
 * remote computer. The saved keys are split: remote ones marked in the open list wait in
 * awaitingMachine_ until their computer answers, and the rest are looked up and reopened one after
 * another. When a computer answers, its waiting keys also enter reopening_ and a coroutine reopens
 * them in turn, clearing both sets as it goes. A key may change meanwhile, so moved() rewrites the
 * sets and moves_ links the new key to the one the work began under. The coroutines hold this
 * object through a QPointer and test it after each wait.
 */
#include "CorvaneUI/WindowModel/WindowForeignViews.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/WindowModel/TabListing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"

#include <algorithm>
#include <set>

namespace corvane::ui {

WindowForeignViews::WindowForeignViews(Services services, Facets facets)
    : services_(services), facets_(facets) {}

// The three services are tested together, so code behind this check may dereference each of them.
bool WindowForeignViews::hasRunner() const {
    return services_.resuming && services_.lookup && services_.hosting;
}

void WindowForeignViews::reattach(const std::vector<std::string> &saved) {
    OpenSessions *open = services_.openSessions;
    if (!hasRunner() || !open || saved.empty())
        return;
    // Gathered first and reopened after the loop: reopenOn takes its candidates from
    // awaitingMachine_, which has to hold every saved key of that computer by then.
    std::set<MachineID> answered;
    std::vector<std::string> local;
    for (const std::string &entry : saved) {
        auto key = SessionKey::fromRawValue(entry);
        // A remote key that the open list does not mark as awaiting falls through to the list
        // below and is looked up in the store like a local one.
        if (key && key->machine() && open->isAwaitingServer(*key)) {
            awaitingMachine_.insert(*key);
            if (services_.hosting->answeredMachines().contains(*key->machine()))
                answered.insert(*key->machine());
            continue;
        }
        local.push_back(entry);
    }
    for (const MachineID &machine : answered)
        reopenOn(machine);
    if (!local.empty()) {
        QPointer<WindowForeignViews> self(this);
        detach(reattachLocal(std::move(self), std::move(local)), "reattaching foreign views");
    }
}

// Static, with the window passed as a QPointer, so that the suspended coroutine sees when the
// window is destroyed. Entries are handled strictly in turn: each one's waits end before the next
// is parsed.
QCoro::Task<> WindowForeignViews::reattachLocal(QPointer<WindowForeignViews> self,
                                                std::vector<std::string> entries) {
    // The hosting goes with the runner: while it lives, so do the resuming and the runs, which
    // are read through the window after each wait.
    QPointer<const RunHosting> runnerLives(self->services_.hosting);
    for (const std::string &entry : entries) {
        if (!self || !runnerLives)
            co_return;
        auto parsed = SessionKey::fromRawValue(entry);
        if (!parsed)
            co_return; // later entries are not reattached
        SessionKey key = *parsed;
        OpenSessions *open = self->services_.openSessions;
        if (open->contains(key))
            continue;
        core::SessionStore *store = self->services_.store;
        std::optional<SessionSummary> summary;
        // Captures the store pointer and a copy of the key, so the background work does not reach
        // into the window.
        auto lookUp = [store, key] { return store->session(key); };
        try {
            summary = co_await offMain(*self->services_.background, std::move(lookUp));
        } catch (const std::exception &) {
            // A failed look-up counts as a session that was not found: this entry is skipped and
            // the loop goes on.
            summary.reset();
        }
        if (!self || !runnerLives)
            co_return;
        if (!summary)
            continue;
        SessionSummary view = *summary;
        std::optional<SessionKey> reopened =
            co_await self->services_.resuming->reopenForeignView(view);
        // Only the window is tested here, since the steps left for this entry use the open list
        // and the facets, not the runner.
        if (!self)
            co_return;
        // Tested a second time because the tab may have been opened during the two waits;
        // appending it then would list the session twice.
        if (!reopened || open->contains(key))
            continue;
        open->append({view});
        self->facets_.tabs.extendUseOrder({key});
        self->facets_.saving.saveWindowState();
    }
}

// Answers the candidates as a copy, so the caller's set stays whole while finish() takes keys out
// of awaitingMachine_.
WindowForeignViews::KeySet WindowForeignViews::reopenOn(const MachineID &machine) {
    KeySet candidates;
    for (const SessionKey &key : awaitingMachine_)
        if (key.machine() == machine)
            candidates.insert(key);
    if (!hasRunner() || candidates.empty())
        return {};
    std::vector<SessionKey> fresh;
    // The insert doubles as the test for work under way: a key already in reopening_ is not
    // started again, though it stays in the answer. If A is under way and B is new, the answer is
    // {A, B} and fresh is {B}.
    for (const SessionKey &key : candidates)
        if (reopening_.insert(key).second)
            fresh.push_back(key);
    // The candidates come from an unordered set; sorting by key text gives the reopening a fixed
    // order.
    std::sort(fresh.begin(), fresh.end(),
              [](const SessionKey &a, const SessionKey &b) { return a.rawValue() < b.rawValue(); });
    if (!fresh.empty()) {
        QPointer<WindowForeignViews> self(this);
        detach(reopenEach(std::move(self), std::move(fresh)), "reopening foreign views");
    }
    return candidates;
}

QCoro::Task<> WindowForeignViews::reopenEach(QPointer<WindowForeignViews> self,
                                             std::vector<SessionKey> keys) {
    // As in reattaching: the hosting tells that the runner still lives.
    QPointer<const RunHosting> runnerLives(self->services_.hosting);
    for (const SessionKey &began : keys) {
        if (!self)
            co_return;
        // The key may have changed while earlier keys were being reopened, so the session is
        // sought under its present key.
        auto move = self->moves_.find(began);
        SessionKey current = move != self->moves_.end() ? move->second : began;
        std::optional<SessionSummary> entry;
        for (const SessionSummary &session : self->services_.openSessions->sessions())
            if (session.key() == current) {
                entry = session;
                break;
            }
        // A tab no longer in the open list, or a runner that is gone, skips the reopening but
        // still reaches finish(), so the key does not stay in the sets.
        if (entry && runnerLives) {
            auto run = self->services_.lookup->running(current);
            // A run that has not exited already serves the view; only a missing or ended run calls
            // for reopening.
            if (!run || run->execution.exit()) {
                SessionSummary view = *entry;
                co_await self->services_.resuming->reopenForeignView(view);
                if (!self)
                    co_return;
            }
        }
        // Passes the key the work began under, not current: the key may have changed again during
        // the wait, and finish() reads moves_ afresh.
        self->finish(began);
    }
}

// Ends the waiting of one view, whether or not it was reopened. The sets hold the present key
// while moves_ is indexed by the first one, hence the translation before anything is erased.
void WindowForeignViews::finish(const SessionKey &began) {
    SessionKey current = began;
    if (auto move = moves_.find(began); move != moves_.end()) {
        current = move->second;
        moves_.erase(move);
    }
    reopening_.erase(current);
    awaitingMachine_.erase(current);
    if (OpenSessions *open = services_.openSessions)
        open->stopAwaiting([current](const SessionKey &key) { return key == current; });
    facets_.opening.pruneIfClosed(current);
    facets_.saving.saveWindowState();
}

// Keeps the bookkeeping in step with a changed key. A view that only waits needs no entry in
// moves_, because reopenOn will read the new key from awaitingMachine_.
void WindowForeignViews::moved(const SessionKey &from, const SessionKey &to) {
    if (from == to || !awaitingMachine_.contains(from))
        return;
    awaitingMachine_.erase(from);
    awaitingMachine_.insert(to);
    if (!reopening_.contains(from))
        return;
    reopening_.erase(from);
    reopening_.insert(to);
    // Follows a chain of changes. After A becomes B, moves_ holds A -> B; when B becomes C, the
    // entry turns into A -> C, so the coroutine that still knows A finds C.
    for (auto &[began, now] : moves_)
        if (now == from) {
            now = to;
            return;
        }
    moves_.emplace(from, to);
}

void WindowForeignViews::machineAnswered(const MachineID &machine) {
    // Runs before the marks are lifted, since its answer names the views that must be left out of
    // that.
    const KeySet reopened = reopenOn(machine);
    const RunHosting *hosting = services_.hosting;
    OpenSessions *open = services_.openSessions;
    // An answer alone is not enough: until the computer's sessions are listed too, a session
    // missing from the survey may simply not have been read yet, so the marks stay.
    if (hosting && open && hosting->answeredMachines().contains(machine) &&
        hosting->listedMachines().contains(machine)) {
        // The views under reopening keep their marks until their reopening ends.
        const KeySet ended = open->stopAwaiting([&](const SessionKey &key) {
            return key.machine() == machine && !reopened.contains(key);
        });
        for (const SessionKey &key : ended)
            facets_.opening.pruneIfClosed(key);
    }
    if (facets_.saving.hasRestored())
        detach(facets_.rows.listShellTabs(), "listing shell tabs after a computer answered");
}

// Needs a hosting: it is dereferenced unchecked, and awaitServers tests it beforehand. A remote
// session counts as answered only when its computer is in both survey sets; a local one when the
// survey reports no shortfall.
bool WindowForeignViews::isUnanswered(const SessionSummary &session) const {
    const RunHosting &hosting = *services_.hosting;
    if (const auto machine = session.machine())
        return !hosting.answeredMachines().contains(*machine) ||
               !hosting.listedMachines().contains(*machine);
    return hosting.hostedShortfall().has_value();
}

void WindowForeignViews::awaitServers(const std::vector<SessionSummary> &sessions) {
    OpenSessions *open = services_.openSessions;
    if (!services_.hosting || !open)
        return;
    // All sessions are sorted into the two groups first, so marking and pruning begin only after
    // the walk over them has ended.
    KeySet unanswered;
    std::vector<SessionKey> answered;
    for (const SessionSummary &session : sessions)
        if (isUnanswered(session))
            unanswered.insert(session.key());
        else
            answered.push_back(session.key());
    if (!unanswered.empty())
        open->awaitServer(unanswered);
    for (const SessionKey &key : answered)
        facets_.opening.pruneIfClosed(key);
}

bool WindowForeignViews::isAwaitingServer(const SessionSummary &session) const {
    return TabListing::isAwaitingServer(services_.openSessions, services_.lookup, session);
}

} // namespace corvane::ui
