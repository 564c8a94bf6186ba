/*
 * Answers small questions about the window and holds the few values its views bind to. Selection
 * answers combine the tabs' selected keys with the rows that drawnSessions gives, and the fold
 * depends on the open list as well as on the stored choice. Store work goes through offMain:
 * relocate writes and hands the fresh session to the rows, while recentProjects reads. Both give
 * the background call copies rather than the object and check a QPointer on return, as the object
 * may be gone by then.
 */
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowRules.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/AgentInstallations.h"

#include "model/Log.h"

#include <algorithm>
#include <string>

namespace corvane::ui {

WindowFlags::WindowFlags(Services services, Facets facets) : services_(services), facets_(facets) {}

std::vector<SessionSummary> WindowFlags::drawnSelection() const {
    const WindowTabs::KeySet &selected = facets_.tabs.listSelection();
    std::vector<SessionSummary> result;
    if (selected.empty() || !drawnSessions)
        return result;
    WindowTabs::KeySet taken;
    // insert reports false for a key already taken, so a session drawn in two groups is listed
    // once.
    for (const SessionSummary &drawn : drawnSessions())
        if (selected.contains(drawn.key()) && taken.insert(drawn.key()).second)
            result.push_back(drawn);
    return result;
}

std::vector<SessionSummary> WindowFlags::selectedSessions() const {
    const WindowTabs &tabs = facets_.tabs;
    const WindowTabs::KeySet &selected = tabs.listSelection();
    if (selected.empty())
        return {};
    // The drawn part comes first; what is left is sorted by raw key so that its order is the same
    // on every call. With a, b and d selected and just d drawn, the result is d, a, b.
    std::vector<SessionSummary> result = drawnSelection();
    WindowTabs::KeySet taken;
    for (const SessionSummary &drawn : result)
        taken.insert(drawn.key());
    std::vector<SessionKey> rest;
    for (const SessionKey &key : selected)
        if (!taken.contains(key))
            rest.push_back(key);
    std::sort(rest.begin(), rest.end(),
              [](const SessionKey &a, const SessionKey &b) { return a.rawValue() < b.rawValue(); });
    // A key the tabs do not know is left out.
    for (const SessionKey &key : rest)
        if (auto known = tabs.session(key))
            result.push_back(*known);
    return result;
}

void WindowFlags::setSessionListExpanded(bool expanded) {
    const OpenSessions *open = services_.openSessions;
    // Kept with the choice, because the choice counts just for the state it was made in.
    bool withSessionsOpen = open && !open->sessions().empty();
    assignAlways(sessionListFold_, std::optional<SessionListFold>({expanded, withSessionsOpen}),
                 &WindowFlags::sessionListFoldChanged);
}

bool WindowFlags::isSessionListExpanded() const {
    const OpenSessions *open = services_.openSessions;
    bool anyOpen = open && !open->sessions().empty();
    const auto &fold = sessionListFold();
    // Folding with sessions open stores {false, true}. When the last one closes, anyOpen is false
    // and the default below applies; when one opens again, the stored fold returns.
    if (fold && fold->withSessionsOpen == anyOpen)
        return fold->isExpanded;
    // Before the restore an empty list may still fill, so it stays folded.
    return !anyOpen && facets_.saving.hasRestored();
}

void WindowFlags::setOpenProjectEarlier(std::unordered_set<UserProjectID> projects) {
    assign(openProjectEarlier_, std::move(projects), &WindowFlags::openProjectEarlierChanged);
}

void WindowFlags::setNewSessionVisible(bool visible) {
    assign(newSessionVisible_, visible, &WindowFlags::newSessionVisibleChanged);
}

void WindowFlags::setNewSessionDirectory(std::optional<std::filesystem::path> folder) {
    assign(newSessionDirectory_, std::move(folder), &WindowFlags::newSessionDirectoryChanged);
}

void WindowFlags::setNewSessionMachine(std::optional<MachineID> machine) {
    assign(newSessionMachine_, std::move(machine), &WindowFlags::newSessionMachineChanged);
}

void WindowFlags::setNewSessionProject(std::optional<UserProjectID> project) {
    assign(newSessionProject_, std::move(project), &WindowFlags::newSessionProjectChanged);
}

void WindowFlags::relocate(const SessionSummary &session,
                           std::optional<std::filesystem::path> folder) {
    QPointer<WindowFlags> self(this);
    SessionKey key = session.key();
    detach(relocateIn(std::move(self), std::move(key), std::move(folder)), "relocating a session");
}

QCoro::Task<> WindowFlags::relocateIn(QPointer<WindowFlags> self, SessionKey key,
                                      std::optional<std::filesystem::path> folder) {
    if (!self)
        co_return;
    core::SessionStore *store = self->services_.store;
    // Writes and reads back in one background call, so the session returned reflects the edit.
    auto edit = [store, key, folder] {
        store->setProjectOverride(folder, key);
        return store->session(key);
    };
    std::optional<SessionSummary> fresh;
    try {
        fresh = co_await offMain(*self->services_.background, std::move(edit));
    } catch (const std::exception &error) {
        Log::ui().error("a session edit failed: {}", Log::priv(std::string(error.what())));
        co_return;
    }
    // The store may have no session for the key; then no row is refreshed.
    if (self && fresh)
        self->facets_.rows.refresh(*fresh);
}

std::optional<std::filesystem::path> WindowFlags::suggestedProjectDirectory() const {
    const WindowTabs &tabs = facets_.tabs;
    std::optional<SessionSummary> candidate;
    // Several selected rows give no single folder, so the front session is asked instead, as it is
    // when the one selected key is unknown.
    if (tabs.listSelection().size() == 1)
        candidate = tabs.session(*tabs.listSelection().begin());
    if (!candidate)
        candidate = tabs.openSession();
    if (!candidate || candidate->machine())
        return std::nullopt;
    const auto &project = candidate->project();
    if (!project)
        return candidate->workingDirectory();
    if (project->isMissing)
        return std::nullopt;
    return std::filesystem::path(project->path);
}

SessionFilter WindowFlags::recentProjectsFilter(const std::optional<MachineID> &machine) {
    // allProviderIDs goes in whole, so no agent's folders are left out.
    std::set<ProviderID> every(allProviderIDs.begin(), allProviderIDs.end());
    MachineScope scope = machine ? MachineScope::machine(*machine) : MachineScope::thisMac();
    return SessionFilter(std::move(every), std::nullopt, scope, false, false, false, false, false,
                         SessionFilter::Sort::lastActivity, false, 400);
}

QCoro::Task<std::vector<ProjectRef>> WindowFlags::recentProjects(int limit,
                                                                 std::optional<MachineID> machine) {
    // The coroutine owns limit and machine by value, so they survive the wait; after it, services_
    // is not touched.
    QPointer<WindowFlags> self(this);
    core::SessionStore *store = services_.store;
    SessionFilter filter = recentProjectsFilter(machine);
    auto query = [store, filter] { return store->sessions(filter); };
    std::vector<SessionSummary> sessions;
    try {
        sessions = co_await offMain(*services_.background, std::move(query));
    } catch (const std::exception &) {
        // A failed read and a destroyed object both give an empty list, not an exception.
        co_return std::vector<ProjectRef>{};
    }
    if (!self)
        co_return std::vector<ProjectRef>{};
    // limit counts folders, not sessions, so it is applied here and not in the query.
    co_return WindowRules::recentProjects(sessions, limit, machine);
}

std::vector<FormatNotice> WindowFlags::formatNotices() const {
    const AgentInstallations *installations = services_.installations;
    if (!installations)
        return {};
    // Asked afresh on each call; no copy of the notices is kept here.
    const auto &watch = installations->formatWatch();
    return watch ? watch->notices() : std::vector<FormatNotice>{};
}

void WindowFlags::dismiss(const FormatNotice &notice) {
    const AgentInstallations *installations = services_.installations;
    if (!installations)
        return;
    // The watch holds the notices, so nothing changes in this object and it sends no signal of its
    // own.
    if (const auto &watch = installations->formatWatch())
        watch->dismiss(notice);
}

} // namespace corvane::ui
