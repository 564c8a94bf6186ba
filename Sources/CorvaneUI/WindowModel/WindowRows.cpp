/*
 * Keeps the window's front session and the open tabs in step with the session index, the runs and
 * the shells. Each delivery of rows enters through reconcile, which lays pending pins over them
 * and refreshes the front and the tabs; the restored primary window also adds pinned rows, lists
 * tabs for shells and binds launch tabs to their conversations. Work that needs the store runs in
 * static coroutines, which read off the main thread and check that the window still exists before
 * touching it again. The open list can change during such a wait, so what was read from it earlier
 * is checked anew.
 */
#include "CorvaneUI/WindowModel/WindowRows.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "model/WallClock.h"

#include <algorithm>
#include <unordered_map>

namespace corvane::ui {

namespace {

// A launch tab's key has neither provider's prefix: the tab stands for a started run that is not
// yet tied to a conversation.
bool isLaunchTab(const SessionKey &key) {
    std::string prefix = key.prefix();
    return prefix != "claude" && prefix != "codex";
}

} // namespace

WindowRows::WindowRows(Services services, const WindowID &window, Facets facets)
    : services_(services), window_(window), facets_(facets) {}

// A pending pin ends in one of two ways: the index reports the same value, or its settling time
// has come and the index's value wins. With a pending pin that settles at 10, an unpinned row is
// shown pinned at 9 and unpinned from 10 on. A pin without a settling time waits until the index
// agrees.
SessionSummary WindowRows::overlayPendingPin(const SessionSummary &summary) {
    auto entry = pendingPins_.find(summary.key());
    if (entry == pendingPins_.end())
        return summary;
    const PendingPin pin = entry->second;
    if (summary.isPinned() == pin.pinned) {
        pendingPins_.erase(entry); // the index caught up
        return summary;
    }
    if (pin.settlesAt && services_.clock->now() >= *pin.settlesAt) {
        pendingPins_.erase(entry);
        return summary;
    }
    return summary.with(std::nullopt, pin.pinned, std::nullopt);
}

void WindowRows::reconcile(const std::vector<SessionSummary> &rows,
                           std::shared_ptr<const SessionRowIndex> index) {
    // The index is used only when it was built over this very vector, since its places are used
    // below to reach into the table. An equal list at another address gets an index of its own.
    if (!index || &index->rows() != &rows)
        index = SessionRowIndex::make(std::make_shared<const std::vector<SessionSummary>>(rows),
                                      rowKeysSeen_.get());
    // Pins the user just changed show before the index has them. Without any, the delivered
    // rows are the window's rows: a list of thousands is then not copied.
    std::vector<SessionSummary> overlaid;
    if (!pendingPins_.empty()) {
        overlaid.reserve(rows.size());
        for (const SessionSummary &row : rows)
            overlaid.push_back(overlayPendingPin(row));
    }
    // An empty `overlaid` means that no pin was pending or that there are no rows, and `rows` is
    // right in both cases. Entries that expire during the loop do no harm, as every row is copied
    // either way.
    const std::vector<SessionSummary> &table = overlaid.empty() ? rows : overlaid;

    WindowTabs &tabs = facets_.tabs;
    OpenSessions *open = services_.openSessions;
    // The front session and the open tabs are few: their rows are looked up in the index, whose
    // places are the table's (an overlaid pin changes no key).
    auto rowOf = [&](const SessionKey &key) -> const SessionSummary * {
        const std::optional<std::size_t> place = index->find(key);
        return place ? &table[*place] : nullptr;
    };

    if (const auto &front = tabs.openSession())
        if (const SessionSummary *row = rowOf(front->key()))
            tabs.refreshFront(front->key(), *row);
    if (open) {
        // A copy, because refreshing changes the list that is being walked.
        std::vector<SessionSummary> current = open->sessions();
        for (const SessionSummary &tab : current)
            if (const SessionSummary *row = rowOf(tab.key()))
                open->refresh(*row);
    }

    // Adding tabs and binding launches is left to the primary window, and waits until its saved
    // state is back. Every other window only refreshes what it has and notes its tabs for the
    // survey.
    if (open && window_.isPrimary() && facets_.saving.hasRestored()) {
        std::vector<SessionSummary> pinned;
        KeySet collected;
        for (const SessionSummary &row : table) {
            // The rows are appended together after the loop, so the open list cannot yet tell that
            // a key was taken. `collected` keeps a key that is listed twice from getting two tabs.
            if (!OpenSessions::isPinned(row) || collected.contains(row.key()))
                continue;
            if (!showsComputerOf(row)) // taken by the first delivery after its computer shows
                continue;
            // A row that already has an entry, which may stand under another key, gets no second
            // tab.
            if (!tabs.listedEntry(row)) {
                collected.insert(row.key());
                pinned.push_back(row);
            }
        }
        if (!pinned.empty()) {
            open->append(pinned);
            facets_.saving.saveWindowState();
        }
        if (followThreads)
            followThreads(table);
        // followKeys stands first in the condition because it must record the keys even when no
        // foldThreads hook is set. It takes the index with it, so rowOf must not be called from
        // here on.
        if (followKeys(std::move(index)) && foldThreads)
            foldThreads();
        listRunningSessions();
        // The listing is started only when some shell's session has no tab, which spares most
        // deliveries a task.
        if (const SessionShells *shells = services_.shells) {
            const std::vector<SessionKey> withShells = shells->sessions();
            if (std::any_of(withShells.begin(), withShells.end(),
                            [open](const SessionKey &key) { return !open->contains(key); }))
                listShellTabsLater();
        }
        bindLaunchedTabs();
    }

    if (RunSurvey *survey = services_.survey; survey && open) {
        // Read again rather than reused, as the steps above may have added or replaced tabs.
        std::vector<SessionSummary> current = open->sessions();
        for (const SessionSummary &tab : current)
            survey->note(tab);
    }
}

// A row that names no machine always counts as shown. One that names a machine needs the machines
// model to say so, and without that model it is held back.
bool WindowRows::showsComputerOf(const SessionSummary &row) const {
    if (!row.machine())
        return true;
    return services_.machines && services_.machines->shows(row.machine());
}

// Most deliveries list the same sessions as the one before: the observation tells so, and the
// keys are then neither compared nor taken again.
bool WindowRows::followKeys(std::shared_ptr<const SessionRowIndex> index) {
    // The result says whether keys were added, not whether they changed. Going from A and B to A
    // alone stores the index and signals the change but returns false; going from A to A and B
    // returns true, as does the first index seen.
    if (rowKeysSeen_ && rowKeysSeen_->keySet() == index->keySet())
        return false;
    bool addsKeys = true;
    // The index knows what it added to the one it followed. That holds for this window only if the
    // one it followed is also the last one seen here; after a skipped delivery the keys themselves
    // are compared.
    if (rowKeysSeen_ && index->keySetBefore() == rowKeysSeen_->keySet()) {
        addsKeys = index->addsKeys();
    } else if (rowKeysSeen_) {
        // Equal keys under a new key set leave the stored index in place, and no observer is told.
        const SessionRowIndex::Comparison comparison = index->compare(*rowKeysSeen_);
        if (comparison.sameKeys)
            return false;
        addsKeys = comparison.addsKeys;
    }
    assign(rowKeysSeen_, std::move(index), &WindowRows::rowKeysSeenChanged);
    return addsKeys;
}

void WindowRows::settleLostMarks() {
    OpenSessions *open = services_.openSessions;
    if (!open)
        return;
    // Only tabs that are marked lost and that a run turns out to hold are collected. Without a
    // lookup the set stays empty.
    KeySet settled;
    if (const RunLookup *lookup = services_.lookup) {
        for (const SessionSummary &tab : open->sessions())
            if (open->lostMark(tab.key()) && lookup->heldKey(tab))
                settled.insert(tab.key());
    }
    open->clearProcessLost(settled);
    facets_.saving.saveWindowState();
}

void WindowRows::bindLaunchedTabs() {
    const RunLookup *lookup = services_.lookup;
    OpenSessions *open = services_.openSessions;
    if (!lookup || !open || !window_.isPrimary() || !facets_.saving.hasRestored())
        return;
    // A copy, since binding can replace tabs in the open list.
    std::vector<SessionSummary> current = open->sessions();
    for (const SessionSummary &tab : current) {
        const SessionKey &launch = tab.key();
        if (!isLaunchTab(launch) || binding_.contains(launch))
            continue;
        // Only a run that lives binds its tab: a launch whose run ended keeps its launch tab.
        auto run = lookup->running(launch);
        if (!run || run->execution.exit())
            continue;
        // A run may be writing several conversations. Only those on the launch's machine and of
        // the run's provider count: for a Codex launch, a Claude conversation is passed over, and
        // so is one that has no session ID yet.
        ProviderInstance instance{launch.machine(), run->execution.provider()};
        std::vector<SessionKey> threads;
        for (const core::LiveConversation &conversation : run->writing) {
            if (!(conversation.instance == instance) || !conversation.sessionID)
                continue;
            threads.push_back(
                SessionKey::session(run->execution.provider(), *conversation.sessionID)
                    .qualified(instance.machine));
        }
        if (threads.empty())
            continue;
        // Marked before the task starts, because bind runs at once up to its first suspension and
        // may already clear the mark. Set afterwards, the mark would stay and the launch would
        // never be tried again.
        binding_.insert(launch);
        QPointer<WindowRows> self(this);
        SessionKey bound = launch;
        detach(bind(std::move(self), std::move(bound), std::move(threads)), "binding a launch");
    }
}

// The steps build on each other: find the conversation, rebind it in the store, hand on the theme,
// read the result and only then replace the tab. The launch stays in `binding_` throughout, so
// that a delivery arriving during a wait does not start a second binding.
QCoro::Task<> WindowRows::bind(QPointer<WindowRows> self, SessionKey launch,
                               std::vector<SessionKey> threads) {
    if (!self)
        co_return;
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::vector<SessionSummary> found;
    for (const SessionKey &thread : threads) {
        std::optional<SessionSummary> summary = co_await storedSession(store, background, thread);
        if (!self)
            co_return;
        if (summary)
            found.push_back(std::move(*summary));
    }
    // Exactly one stored conversation is needed. With none the store may not have it yet, and with
    // two it is unclear which belongs to the tab; the mark is cleared so that a later delivery can
    // try again.
    if (found.size() != 1) {
        self->binding_.erase(launch);
        co_return;
    }
    SessionSummary summary = found.front();
    const SessionKey to = summary.key();
    try {
        auto rebind = [store, launch, to] { store->rebind(launch, to); };
        co_await offMain(*background, std::move(rebind));
    } catch (const std::exception &) {
        // A failed rebinding leaves the launch tab as it was and open to another try.
        if (self)
            self->binding_.erase(launch);
        co_return;
    }
    if (!self)
        co_return;
    self->handOnTheme(launch, to);
    // Read again for what the rebinding moved over (a name, a pin); without an answer the
    // conversation found stands for the launch all the same.
    std::optional<SessionSummary> fresh = co_await storedSession(store, background, to);
    if (!self)
        co_return;
    self->replaceTab({launch}, fresh.value_or(summary));
    // Cleared only after the tab is replaced; earlier, the launch key would still be in the open
    // list and could be bound again.
    self->binding_.erase(launch);
}

// Takes the store and the background as arguments, so that it needs nothing of the window while it
// waits. A failed read and a missing session give the same empty result.
QCoro::Task<std::optional<SessionSummary>>
WindowRows::storedSession(core::SessionStore *store, Background *background, SessionKey key) {
    auto lookUp = [store, key] { return store->session(key); };
    try {
        co_return co_await offMain(*background, std::move(lookUp));
    } catch (const std::exception &) {
        co_return std::nullopt; // counts as none
    }
}

// A theme chosen for a new session before its first prompt goes on with its conversation, unless
// that wears one of its own. The store moved its copy with the rebinding; the theme model, which
// the menus, the terminals and the editor read, holds its own.
void WindowRows::handOnTheme(const SessionKey &launch, const SessionKey &conversation) {
    ThemeModel *themes = services_.views ? services_.views->themes() : nullptr;
    if (!themes)
        return;
    const ThemeLibrary::SessionThemes &chosen = themes->library().sessions;
    const auto launchTheme = chosen.find(launch);
    // Nothing is handed on when the launch has no theme or the conversation already has an entry.
    if (launchTheme == chosen.end() || chosen.contains(conversation))
        return;
    // Copied first, because setting a theme may change the map that `launchTheme` points into.
    const std::optional<ThemeID> theme = launchTheme->second;
    themes->setTheme(theme, conversation);
}

void WindowRows::replaceTab(const std::vector<SessionKey> &keys, const SessionSummary &summary) {
    OpenSessions *open = services_.openSessions;
    if (!open)
        return;
    // The first of the keys that has a tab is the one replaced. With keys L and K and only K open,
    // K gives way to the summary; with neither open, or when the tab already has the summary's
    // key, nothing happens.
    auto old = std::find_if(keys.begin(), keys.end(),
                            [open](const SessionKey &key) { return open->contains(key); });
    if (old == keys.end() || *old == summary.key())
        return;
    SessionKey oldKey = *old;
    open->replace(oldKey, summary);
    WindowTabs &tabs = facets_.tabs;
    std::vector<SessionKey> order = tabs.useOrder();
    std::erase(order, oldKey);
    tabs.setUseOrder(std::move(order));
    // The session may be in front here or in another window, which the tabsShowing hook finds.
    // That front still goes by the old key, so refreshFront is given the old key with the new
    // summary.
    WindowTabs *shower = tabs.holds(oldKey) ? &tabs : nullptr;
    if (!shower && tabsShowing)
        shower = tabsShowing(oldKey);
    if (shower)
        shower->refreshFront(oldKey, summary);
    facets_.saving.saveWindowState();
}

void WindowRows::hostedSurveyed() {
    // Only the wait for keys without a machine ends here; tabs awaited from other machines go on
    // waiting.
    if (OpenSessions *open = services_.openSessions) {
        // A tab the wait alone kept goes with it.
        const KeySet waited =
            open->stopAwaiting([](const SessionKey &key) { return !key.machine(); });
        for (const SessionKey &key : waited)
            facets_.opening.pruneIfClosed(key);
    }
    settleLostMarks();
    if (facets_.saving.hasRestored())
        listShellTabsLater();
}

void WindowRows::listShellTabsLater() {
    detach(listShellTabsOf(QPointer<WindowRows>(this)), "listing shell tabs");
}

QCoro::Task<> WindowRows::listShellTabs() {
    co_await listShellTabsOf(QPointer<WindowRows>(this));
}

// Each session with shells but no tab is settled in one of three ways: its shells move to the tab
// that already lists it under another key, it gets a tab from its known summary, or a tab is made
// up from its first shell.
QCoro::Task<> WindowRows::listShellTabsOf(QPointer<WindowRows> self) {
    if (!self || !self->services_.shells || !self->services_.openSessions)
        co_return;
    // Keys whose shells appear while this runs are left to the next run.
    const std::vector<SessionKey> keys = self->services_.shells->sessions();
    for (const SessionKey &key : keys) {
        if (!self)
            co_return;
        if (self->services_.openSessions->contains(key))
            continue;
        // The summaries the window holds are asked first, and the store only when they do not have
        // the session.
        std::optional<SessionSummary> summary = self->facets_.tabs.session(key);
        if (!summary) {
            if (core::SessionStore *store = self->services_.store) {
                auto lookUp = [store, key] { return store->session(key); };
                try {
                    summary = co_await offMain(*self->services_.background, lookUp);
                } catch (const std::exception &) {
                    summary.reset(); // the shells then get a tab of their own
                }
                if (!self)
                    co_return;
            }
        }
        // The tabs and shells may have changed during the look-up.
        SessionShells &shells = *self->services_.shells;
        OpenSessions *open = self->services_.openSessions;
        // Shells that ended meanwhile need no tab, and a tab opened meanwhile must not be added
        // twice.
        if (!shells.hasShells(key) || open->contains(key))
            continue;
        if (summary) {
            if (const auto listed = self->facets_.tabs.listedEntry(*summary);
                listed && !(listed->key() == key)) {
                // Moving the shells joins them to the existing tab, where appending would show the
                // same session twice.
                shells.move(key, listed->key());
                continue;
            }
            open->append({*summary});
            continue;
        }
        const std::vector<SessionShells::Shell> standing = shells.shells(key);
        if (standing.empty())
            continue;
        const WallClock *clock = self->services_.clock;
        const Date now = clock->now();
        open->append({shellTab(key, standing.front().execution, now)});
    }
    if (self)
        self->services_.shells->applyThemes();
}

QCoro::Task<> WindowRows::refreshShown(std::vector<SessionKey> keys) {
    co_await refreshShownOf(QPointer<WindowRows>(this), std::move(keys));
}

QCoro::Task<> WindowRows::refreshShownOf(QPointer<WindowRows> self, std::vector<SessionKey> keys) {
    for (const SessionKey &key : keys) {
        // Checked anew for each key, since a tab can close while an earlier key is being read.
        // Keys that are no longer shown cost no read.
        if (!self || !self->isShown(key))
            continue;
        core::SessionStore *store = self->services_.store;
        Background *background = self->services_.background;
        if (!store || !background)
            co_return;
        SessionKey wanted = key;
        auto read = [store, wanted] { return store->session(wanted); };
        std::optional<SessionSummary> stored = co_await offMain(*background, std::move(read));
        if (self && stored)
            self->refresh(*stored);
    }
}

bool WindowRows::isShown(const SessionKey &key) const {
    if (const auto &front = facets_.tabs.openSession(); front && front->key() == key)
        return true;
    const OpenSessions *open = services_.openSessions;
    return open && open->contains(key);
}

// Makes a summary for shells whose session is not known. A key with a provider's prefix is named
// as in "New Codex session", any other as in "Codex · starting". The folder comes from the first
// shell's execution, the machine from the key, and all three times are `now`.
SessionSummary WindowRows::shellTab(const SessionKey &key, const Execution &first, Date now) {
    const std::string provider = first.provider() == ProviderID::codex ? "Codex" : "Claude Code";
    const std::string prefix = key.prefix();
    const std::string name = prefix == "claude" || prefix == "codex"
                                 ? "New " + provider + " session"
                                 : provider + " \u00b7 starting";
    ProjectRef project{
        first.workingDirectory(), std::nullopt, std::nullopt, std::nullopt, false, key.machine()};
    return SessionSummary(key, first.provider(), name,
                          SessionSummary::DisplayNameSource::projectAndDate, std::move(project),
                          first.workingDirectory(), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, now, now, now, SessionOrigin::interactive,
                          SessionAvailability::ok, false, false, {}, std::nullopt, 1, {}, {});
}

void WindowRows::releaseEndedSessions() {
    if (const auto &front = facets_.tabs.openSession())
        releaseIfEnded(front->key());
}

void WindowRows::releaseIfEnded(const SessionKey &key) {
    const OpenSessions *open = services_.openSessions;
    if (!services_.stopping || !open)
        return;
    // A session that still has a tab, or that some window shows, is kept; only one that neither
    // holds is handed on to be forgotten.
    if (open->contains(key) || open->windowShowing(key).has_value())
        return;
    QPointer<WindowRows> self(this);
    SessionKey released = key;
    detach(forget(std::move(self), std::move(released)), "forgetting an ended session");
}

QCoro::Task<> WindowRows::forget(QPointer<WindowRows> self, SessionKey key) {
    if (!self || !self->services_.stopping)
        co_return;
    // Nothing of the window is touched after this wait, so no second check of `self` is needed.
    co_await self->services_.stopping->forget(std::move(key));
}

void WindowRows::refresh(const SessionSummary &given) {
    // The pending pin is laid over first, so that a stored summary from before the user's change
    // does not undo it on screen. The survey, the front and the tab then all get the same summary.
    SessionSummary summary = overlayPendingPin(given);
    if (RunSurvey *survey = services_.survey)
        survey->note(summary);
    facets_.tabs.refreshFront(summary.key(), summary);
    if (OpenSessions *open = services_.openSessions)
        open->refresh(summary);
}

} // namespace corvane::ui
