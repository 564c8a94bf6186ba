/*
 * Picks a session by key, position, step or waiting state and hands it to the opening facet, and
 * answers what is in front, what runs and which groups are folded. Tabs are matched to runs
 * through the lookup, because two tabs with different keys can belong to one run. The fold methods
 * share one order of precedence: groups opened by stepping come first, then stored folds, then
 * defaults. isCollapsed holds that order, and setExpanded and stepAcrossGroups rely on it before
 * they change anything.
 */
#include "CorvaneUI/WindowModel/TabNavigation.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabRestore.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowRules.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <unordered_set>

namespace corvane::ui {

TabNavigation::TabNavigation(Services services, const WindowID &window, Facets facets)
    : services_(services), window_(window), facets_(facets) {}

// Looks through what is already in memory: the front tab, then the open list, then the browser's
// rows. The first match wins, and an empty result makes open go to the store.
std::optional<SessionSummary> TabNavigation::knownSession(const SessionKey &key) const {
    if (const auto &front = facets_.tabs.openSession(); front && front->key() == key)
        return front;
    if (const OpenSessions *open = services_.openSessions)
        for (const SessionSummary &session : open->sessions())
            if (session.key() == key)
                return session;
    for (const SessionSummary &row : facets_.browser.rows())
        if (row.key() == key)
            return row;
    return std::nullopt;
}

void TabNavigation::openFound(const SessionSummary &session, bool collapsingSidebar) {
    // The sidebar is hidden only once a session has been found, so a key that leads nowhere leaves
    // the layout as it was.
    if (collapsingSidebar && facets_.layout.sidebarVisible())
        facets_.layout.setSidebarVisible(false);
    facets_.opening.open(session, true);
}

void TabNavigation::open(const SessionKey &key, bool collapsingSidebar) {
    if (std::optional<SessionSummary> found = knownSession(key)) {
        openFound(*found, collapsingSidebar);
        return;
    }
    QPointer<TabNavigation> self(this);
    // The coroutine may run on after this call returns, so it takes its own copy of the key.
    SessionKey wanted = key;
    detach(lookUpAndOpen(self, wanted, collapsingSidebar), "opening a session by key");
}

QCoro::Task<> TabNavigation::lookUpAndOpen(QPointer<TabNavigation> self, SessionKey key,
                                           bool collapsingSidebar) {
    core::SessionStore *store = self->services_.store;
    // The read runs off the main thread, so the closure carries the store pointer and a copy of
    // the key and does not touch the window object, which may go meanwhile.
    auto lookUp = [store, key] { return store->session(key); };
    std::optional<SessionSummary> found;
    try {
        found = co_await offMain(*self->services_.background, std::move(lookUp));
    } catch (const std::exception &) {
        // A read that throws is treated like a session that was not found: it is logged below and
        // nothing opens.
        found.reset();
    }
    if (!self)
        co_return;
    if (!found) {
        Log::ui().error("a window was opened onto a session the index does not have");
        co_return;
    }
    self->openFound(*found, collapsingSidebar);
}

void TabNavigation::openRecent(int index) {
    const OpenSessions *open = services_.openSessions;
    // With three sessions, indexes 0 to 2 pass, while -1 and 3 do nothing.
    if (!open || index < 0 || index >= static_cast<int>(open->sessions().size()))
        return;
    // A copy, so that opening does not depend on the list staying unchanged.
    SessionSummary chosen = open->sessions()[static_cast<std::size_t>(index)];
    facets_.opening.open(chosen, true);
}

// Leaves out the tabs shown in other windows. One shown in no window is counted as this window's,
// the same rule closeOtherSessions uses.
std::vector<SessionSummary> TabNavigation::windowTabs() const {
    std::vector<SessionSummary> tabs;
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return tabs;
    for (const SessionSummary &session : open->sessions()) {
        std::optional<WindowID> shown = open->windowShowing(session.key());
        if (!shown || *shown == window_)
            tabs.push_back(session);
    }
    return tabs;
}

void TabNavigation::stepTab(int step) {
    std::vector<SessionSummary> tabs = windowTabs();
    const int count = static_cast<int>(tabs.size());
    if (count < 2)
        return;
    // Used when no front tab is found among the tabs: a step forward starts at the first, a step
    // back at the last.
    int target = step > 0 ? 0 : count - 1;
    if (const auto &front = facets_.tabs.openSession()) {
        for (int i = 0; i < count; ++i)
            if (tabs[static_cast<std::size_t>(i)].key() == front->key()) {
                // The second modulo keeps a step back from going negative. With 4 tabs, stepping
                // -1 from 0 gives (-1 + 4) % 4 = 3, and stepping 1 from 3 wraps to 0.
                target = ((i + step) % count + count) % count;
                break;
            }
    }
    SessionSummary chosen = tabs[static_cast<std::size_t>(target)];
    facets_.opening.open(chosen, true);
}

// Lines up the open tabs in their order, then the live runs that have no tab, picks out those
// waiting for a person and lets WindowRules choose the next one after the front.
void TabNavigation::openNextWaiting() {
    const RunLookup *lookup = services_.lookup;
    const RunSurvey *survey = services_.survey;
    const OpenSessions *open = services_.openSessions;
    if (!lookup || !survey)
        return;

    // One place in that order. An empty run marks an idle tab, which cannot be chosen.
    struct Candidate {
        SessionSummary session;
        std::optional<SessionKey> running;
    };
    std::vector<Candidate> candidates;
    std::unordered_set<SessionKey> seen;
    if (open)
        for (const SessionSummary &entry : open->sessions()) {
            std::optional<SessionKey> running = lookup->runningKey(entry);
            // Idle tabs are kept in the line because one of them may be in front, and the search
            // needs its position to start from. Tabs that share a run make one candidate, the
            // first of them.
            if (!running)
                candidates.push_back({entry, std::nullopt});
            else if (seen.insert(*running).second)
                candidates.push_back({entry, running});
        }
    for (const RunTable::Running &run : lookup->liveSessions()) {
        if (seen.contains(run.session))
            continue;
        // A run without a tab is shown by its row in the browser if there is one, and otherwise by
        // a summary made from the run itself.
        std::optional<SessionSummary> row;
        for (const SessionSummary &candidate : facets_.browser.rows())
            if (lookup->runningKey(candidate) == run.session) {
                row = candidate;
                break;
            }
        candidates.push_back({row ? *row : TabRestore::summaryOf(run), run.session});
    }

    std::vector<WaitingSession> waiting;
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        const std::optional<SessionKey> &running = candidates[position].running;
        if (!running)
            continue;
        std::optional<RunTable::Running> run = lookup->running(*running);
        if (!run)
            continue;
        // A run on another machine counts only while that machine is connected and its provider
        // has answered the survey, as its reported activity may otherwise be out of date.
        if (std::optional<MachineID> machine = running->machine()) {
            ProviderInstance instance{*machine, run->execution.provider()};
            if (!lookup->machineConnected(*running) ||
                survey->unansweredInstances().contains(instance))
                continue;
        }
        if (!run->activity || !run->activity->isWaitingForPerson())
            continue;
        // The position refers to candidates, not to this shorter list, so the chosen number can be
        // used directly as an index below.
        waiting.push_back({static_cast<int>(position), run->activity->isBlocked()});
    }

    std::optional<int> after;
    if (const auto &front = facets_.tabs.openSession()) {
        std::optional<SessionKey> frontRunning = lookup->runningKey(*front);
        // The run is compared as well as the key, because a front tab that shares its run with an
        // earlier tab was merged into that one and has no entry of its own.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].session.key() == front->key() ||
                (frontRunning && candidates[i].running == frontRunning)) {
                after = static_cast<int>(i);
                break;
            }
    }
    std::optional<int> chosen = WindowRules::nextWaiting(waiting, after);
    if (!chosen)
        return;
    SessionSummary session = candidates[static_cast<std::size_t>(*chosen)].session;
    facets_.opening.open(session, true);
}

// Three ways to be the same session, tried in turn: an equal key, the same conversation on the
// same machine, or the same run behind both.
bool TabNavigation::isInFront(const SessionSummary &session) const {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front)
        return false;
    if (front->key() == session.key())
        return true;
    if (front->conversationID() && session.conversationID() &&
        *front->conversationID() == *session.conversationID() &&
        front->machine() == session.machine())
        return true;
    const RunLookup *lookup = services_.lookup;
    if (!lookup)
        return false;
    std::optional<SessionKey> frontRunning = lookup->runningKey(*front);
    // The first test is needed because two empty optionals compare equal, and two sessions without
    // a run would otherwise match.
    return frontRunning && frontRunning == lookup->runningKey(session);
}

bool TabNavigation::isInAnyFront(const RunTable::Running &run) const {
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return false;
    const RunLookup *lookup = services_.lookup;
    SessionKey wanted = run.session;
    return open->isInVisibleFront([this, lookup, wanted](const SessionKey &tab) {
        // A tab whose session is known is compared by its run, since its key may differ from the
        // run's. An unknown one can only be compared by the key itself.
        if (std::optional<SessionSummary> known = knownSession(tab))
            return lookup && lookup->runningKey(*known) == wanted;
        return tab == wanted;
    });
}

void TabNavigation::windowVisibilityChanged(bool visible) {
    // A repeated event with the same value stops here, so the front is marked read only when the
    // window turns visible.
    if (!assign(isWindowVisible_, visible, &TabNavigation::isWindowVisibleChanged))
        return;
    OpenSessions *open = services_.openSessions;
    if (visible) {
        if (open)
            open->unseenWindows.erase(window_);
        RunReports *reports = services_.reports;
        if (const auto &front = facets_.tabs.openSession(); front && reports)
            reports->markRead(*front);
    } else if (open) {
        open->unseenWindows.insert(window_);
    }
}

int TabNavigation::runningTotal() const {
    const RunLookup *lookup = services_.lookup;
    if (!lookup)
        return 0;
    int total = 0;
    // The table can also list runs that are no longer live, so its size alone would count too
    // many.
    for (const RunTable::Running &run : lookup->running())
        if (run.isLive())
            ++total;
    return total;
}

int TabNavigation::runningCount(const ProjectGroup &group) const {
    const RunLookup *lookup = services_.lookup;
    if (!lookup || runningTotal() < 1)
        return 0;
    // Counts sessions, not runs: two rows that belong to one run count as two.
    int count = 0;
    for (const SessionSummary &session : group.sessions)
        if (lookup->runningKey(session))
            ++count;
    return count;
}

bool TabNavigation::isRunning(const SessionKey &key) const {
    const RunLookup *lookup = services_.lookup;
    return lookup && lookup->isLive(key);
}

// The first rule that applies decides. A group with a stored fold keeps it even when one of its
// sessions starts to run; the tests after it only matter for groups without one. A group that no
// rule opens is collapsed.
bool TabNavigation::isCollapsed(const ProjectGroup &group) const {
    if (openedByNavigation().contains(group.id))
        return false;
    const auto &folds = facets_.layout.groupFolds();
    // The stored value means expanded, so it is turned round: a stored true gives false here.
    if (auto fold = folds.find(group.id); fold != folds.end())
        return !fold->second;
    if (facets_.welcomePane.welcomeOpenedGroups().contains(group.id))
        return false;
    if (runningCount(group) >= 1)
        return false;
    const RunLookup *lookup = services_.lookup;
    const ElsewhereSessions *elsewhere = services_.elsewhere;
    if (lookup && elsewhere && elsewhere->hasRunningElsewhere()) {
        // A session that has a run here is not taken as running elsewhere.
        for (const SessionSummary &session : group.sessions)
            if (!lookup->runningKey(session) && elsewhere->runningElsewhere().contains(session))
                return false;
    }
    if (const auto &front = facets_.tabs.openSession())
        for (const SessionSummary &session : group.sessions)
            if (session.key() == front->key())
                return false;
    return true;
}

void TabNavigation::setExpanded(bool expanded, const ProjectGroup &group) {
    // Asked to expand (true) a group that is open (collapsed is false), the two values differ and
    // nothing needs doing. Equal values mean a change is needed.
    if (expanded != isCollapsed(group))
        return; // already as asked: nothing is stored
    // Being opened by navigation outranks the stored fold in isCollapsed, so without this removal
    // the group would stay open despite the fold stored below.
    if (!expanded && openedByNavigation_.contains(group.id))
        mutate(
            openedByNavigation_, [&](auto &keys) { keys.erase(group.id); },
            &TabNavigation::openedByNavigationChanged);
    facets_.layout.setGroupFold(group.id, expanded);
}

// Carries a selection at the edge of one group into the collapsed group next to it. An empty
// result means that no step was made and nothing was changed.
std::optional<SessionKey> TabNavigation::stepAcrossGroups(int direction) {
    const WindowTabs::KeySet &selection = facets_.tabs.listSelection();
    if (selection.size() != 1)
        return std::nullopt;
    const SessionKey selected = *selection.begin();
    const std::vector<ProjectGroup> groups = facets_.folds.drawnGroups(facets_.folds.listLayout());
    std::optional<std::size_t> at;
    std::size_t index = 0;
    for (std::size_t i = 0; i < groups.size() && !at; ++i)
        for (std::size_t j = 0; j < groups[i].sessions.size(); ++j)
            if (groups[i].sessions[j].key() == selected) {
                at = i;
                index = j;
                break;
            }
    if (!at)
        return std::nullopt;
    const bool down = direction >= 1;
    // The subtraction cannot wrap, because the selected session was found in this group and it is
    // therefore not empty. In a group of three, down crosses only from index 2 and up only from 0.
    const std::size_t edge = down ? groups[*at].sessions.size() - 1 : 0;
    if (index != edge)
        return std::nullopt;
    const long target = static_cast<long>(*at) + (down ? 1 : -1);
    if (target < 0 || target >= static_cast<long>(groups.size()))
        return std::nullopt;
    ProjectGroup next = groups[static_cast<std::size_t>(target)];
    // The drawn group is swapped for the browser's group with the same id, so that the fold test
    // and the session chosen at the edge go by the browser's full entry.
    for (const ProjectGroup &whole : facets_.browser.groups())
        if (whole.id.rawValue() == next.id.rawValue()) {
            next = whole;
            break;
        }
    if (!isCollapsed(next) || next.sessions.empty())
        return std::nullopt;
    // Going down enters at the top of the next group, going up at the bottom of the previous one.
    SessionSummary chosen = down ? next.sessions.front() : next.sessions.back();
    mutate(
        openedByNavigation_,
        [&](auto &keys) {
            keys.insert(next.id);
            // The group being left is recorded too: it may have been open only because it held the
            // front session, and would fold up once the front moves on.
            keys.insert(groups[*at].id);
        },
        &TabNavigation::openedByNavigationChanged);
    // A session held by another window is not revealed here, but it is still selected and scrolled
    // to in the list.
    if (!facets_.tabs.isHeldElsewhere(chosen.key()))
        facets_.opening.reveal(facets_.tabs.listedEntry(chosen).value_or(chosen));
    facets_.tabs.setListSelection({chosen.key()});
    facets_.tabs.setRevealTarget(chosen.key());
    return chosen.key();
}

void TabNavigation::toggleSidebar() {
    facets_.layout.setSidebarVisible(!facets_.layout.sidebarVisible());
    facets_.saving.saveWindowState();
}

} // namespace corvane::ui
