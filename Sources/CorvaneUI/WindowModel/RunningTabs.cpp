#include "CorvaneUI/WindowModel/RunningTabs.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabRestore.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"
#include "model/WallClock.h"

#include <algorithm>
#include <utility>

namespace corvane::ui {

namespace {

// Both conversation ids present and equal, on the same computer.
bool sameThread(const RunTable::Running &run, const SessionSummary &summary) {
    // A run without a conversation id matches nothing here, rather than every row that lacks one
    // too.
    return run.conversationID && summary.conversationID() &&
           *run.conversationID == *summary.conversationID() &&
           run.session.machine() == summary.machine();
}

} // namespace

RunningTabs::RunningTabs(Services services, Facets facets) : services_(services), facets_(facets) {}

RunningTabs::Resolve RunningTabs::resolver() const {
    // Captures the lookup pointer and not `this`, so the returned function does not depend on this
    // object. Without a lookup every summary resolves to none.
    const RunLookup *lookup = services_.lookup;
    return [lookup](const SessionSummary &summary) -> std::optional<SessionKey> {
        return lookup ? lookup->runningKey(summary) : std::nullopt;
    };
}

bool RunningTabs::isListed(const RunTable::Running &run, const std::vector<SessionSummary> &among,
                           const Resolve &resolving) {
    for (const SessionSummary &summary : among) {
        if (summary.key() == run.session)
            return true;
        const std::optional<SessionKey> resolved = resolving(summary);
        // Only a live run may claim a row through the lookup; an ended one needs its own key or
        // its conversation.
        if (run.isLive() && resolved == run.session)
            return true;
        // The same conversation is not enough when the row belongs to another run. For run X, a
        // row of that conversation counts if it resolves to none or to X; if it resolves to Y, X
        // is still unlisted.
        if (sameThread(run, summary) && (!resolved || *resolved == run.session))
            return true;
    }
    return false;
}

std::optional<SessionSummary> RunningTabs::row(const RunTable::Running &run,
                                               const std::vector<SessionSummary> &rows,
                                               const Resolve &resolving) {
    // All rows are tried for the exact key first, so an exact match far down the list beats a
    // looser one above it.
    for (const SessionSummary &row : rows)
        if (row.key() == run.session)
            return row;
    // An ended run is matched by its key alone.
    if (!run.isLive())
        return std::nullopt;
    for (const SessionSummary &row : rows) {
        bool written =
            std::any_of(run.writing.begin(), run.writing.end(),
                        [&](const core::LiveConversation &conversation) {
                            return conversation.isWriting(row) || conversation.matches(row);
                        });
        if (!written && !sameThread(run, row))
            continue;
        // Stricter than isListed: a row that resolves to no run is passed over, and the search
        // goes on.
        if (resolving(row) == run.session)
            return row;
    }
    return std::nullopt;
}

// A run the browser has no row for yet still gets a summary, made from the run itself, so its tab
// need not wait for the browser.
SessionSummary RunningTabs::listing(const RunTable::Running &run) const {
    if (auto found = row(run, facets_.browser.rows(), resolver()))
        return *found;
    return TabRestore::summaryOf(run);
}

void RunningTabs::listRunningSessions() {
    const RunLookup *lookup = services_.lookup;
    OpenSessions *open = services_.openSessions;
    if (!lookup || !open)
        return;
    const Resolve resolving = resolver();
    std::vector<SessionSummary> listings;
    // The missing runs are gathered first and listed in one call, so the open list does not change
    // while it is being read.
    for (const RunTable::Running &run : lookup->liveSessions())
        if (!isListed(run, open->sessions(), resolving))
            listings.push_back(listing(run));
    if (!listings.empty())
        open->list(listings);
}

void RunningTabs::listRecorded(const RunTable::Running &run) {
    if (WelcomeState *welcome = services_.welcome)
        welcome->finish();
    // A restore rebuilds the tabs itself, so no tab is added meanwhile; the welcome is finished
    // all the same.
    if (facets_.saving.isRestoring())
        return;
    OpenSessions *open = services_.openSessions;
    if (run.isLive() && standIns_.erase(run.session) > 0 && open && open->contains(run.session)) {
        facets_.rows.refresh(listing(run));
        return;
    }
    if (open && !isListed(run, open->sessions(), resolver()))
        open->list({listing(run)});
}

bool RunningTabs::isShowing(const SessionKey &execution) const {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front)
        return false;
    if (front->key() == execution)
        return true;
    const RunLookup *lookup = services_.lookup;
    // Covers a front session whose run is filed under another key.
    return lookup && lookup->runningKey(*front) == execution;
}

// One yes is enough: an open tab, this window's front, or another window by way of the callback.
// An unset callback counts as no.
bool RunningTabs::stands(const RunTable::Running &run) const {
    if (const OpenSessions *open = services_.openSessions)
        if (isListed(run, open->sessions(), resolver()))
            return true;
    if (isShowing(run.session))
        return true;
    return shownInAnyWindow && shownInAnyWindow(run.session);
}

bool RunningTabs::isProcessLost(const SessionSummary &session) const {
    const OpenSessions *open = services_.openSessions;
    std::optional<OpenSessions::LostProcess> mark =
        open ? open->lostMark(session.key()) : std::nullopt;
    if (!mark)
        return false;
    const RunLookup *lookup = services_.lookup;
    // The mark is only a suspicion, checked against the present: a held run or a server still
    // awaited overrules it.
    if (lookup && lookup->heldKey(session))
        return false;
    if (facets_.foreignViews.isAwaitingServer(session))
        return false;
    // A mark that names no execution leaves nothing to check, so it stands.
    if (!mark->execution)
        return true;
    const RunStopping *stopping = services_.stopping;
    // Without the stopping part nobody can tell whether the execution still runs, and the session
    // is not called lost.
    return stopping && !stopping->mayStillRun(*mark->execution);
}

// A tab that stood in for a session its computer did not know any more has nothing to show:
// once it is gone from the open list, the front goes to another session too.
void RunningTabs::followStandIns(const std::vector<SessionKey> &keys) {
    OpenSessions *open = services_.openSessions;
    if (!open || keys.empty())
        return;
    standIns_.insert(keys.begin(), keys.end());
    // Connects once only; later calls just add keys to the set the handler reads.
    if (std::exchange(followsStandIns_, true))
        return;
    connect(open, &OpenSessions::sessionsChanged, this, [this, open] {
        // The closed keys are gathered before any is erased, as erasing inside the first loop
        // would break its iteration over the set.
        std::vector<SessionKey> gone;
        for (const SessionKey &key : standIns_)
            if (!open->contains(key))
                gone.push_back(key);
        for (const SessionKey &key : gone) {
            // Erased before the front is given up, so a further change signal sent from there does
            // not handle the key again.
            standIns_.erase(key);
            facets_.tabs.relinquish(key, {});
        }
    });
}

// The window may close during any wait, so `self` is tested again after each co_await before it is
// used.
QCoro::Task<> RunningTabs::restoreTabs(QPointer<RunningTabs> self, WindowState state,
                                       SessionFilter pinnedFilter) {
    if (!self)
        co_return;
    const Services services = self->services_;
    OpenSessions *open = services.openSessions;
    if (!open)
        co_return;
    std::vector<SessionSummary> pinned;
    // The seed serves one restore; a later one asks the store.
    if (auto seeded = std::exchange(self->pinnedSeed_, std::nullopt)) {
        pinned = std::move(*seeded);
    } else {
        core::SessionStore *store = services.store;
        // The query runs off the main thread, so it takes the store and the filter with it and
        // does not touch `self`.
        auto query = [store, filter = std::move(pinnedFilter)] { return store->sessions(filter); };
        try {
            pinned = co_await offMain(*services.background, std::move(query));
        } catch (const std::exception &) {
            pinned.clear(); // the pinned tabs are a convenience: nothing to report
        }
        if (!self)
            co_return;
    }

    TabRestore::Inputs inputs;
    inputs.saved = state.recent;
    inputs.unended = TabRestore::unendedTable(state.unended);
    inputs.pinned = std::move(pinned);
    // May be called after the window has closed, and then gives no rows.
    inputs.browserRows = [self] {
        return self ? self->facets_.browser.rows() : std::vector<SessionSummary>{};
    };
    inputs.openSessions = [open] { return open->sessions(); };
    if (const MachinesModel *machines = services.machines)
        inputs.machineShown = [machines](const MachineID &machine) {
            return machines->shows(machine);
        };
    inputs.lookup = services.lookup;
    inputs.stopping = services.stopping;
    inputs.hosting = services.hosting;
    inputs.shells = services.shells;
    inputs.store = services.store;
    inputs.background = services.background;
    if (services.clock)
        inputs.now = services.clock->now();
    TabRestore::Result rebuilt = co_await TabRestore::rebuild(std::move(inputs));
    if (!self)
        co_return;

    open->append(rebuilt.tabs);
    self->followStandIns(rebuilt.standIns);
    open->markProcessLost(rebuilt.lost);
    self->facets_.foreignViews.awaitServers(rebuilt.waiting);
    co_await self->facets_.rows.listShellTabs();
    if (!self)
        co_return;
    // Read from the open list and not from the rebuilt tabs, so that shell tabs and any opened
    // during the waits join the use order too.
    std::vector<SessionKey> keys;
    for (const SessionSummary &session : open->sessions())
        keys.push_back(session.key());
    WindowTabs &tabs = self->facets_.tabs;
    tabs.extendUseOrder(keys);
    self->facets_.foreignViews.reattach(state.foreignViews.value_or(std::vector<std::string>{}));
    // The front is restored last, once the tabs, their use order and the foreign views are in
    // place.
    co_await self->facets_.opening.restoreFront(state.openSession, rebuilt.tabs);
    if (!self)
        co_return;
    Log::ui().info("restored {} session tabs", Log::pub(rebuilt.tabs.size()));
}

} // namespace corvane::ui
