#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <set>
#include <vector>

namespace corvane::ui {

class EarlierFolds;
class TabOpening;
class WelcomePane;
class WindowLayout;
class WindowSaving;
class WindowTabs;

// Moving between sessions without starting or ending any: opening by key, the numbered recent
// items, next and previous tab, next waiting session, and the small questions the views and the
// runner ask about the front session, the window's visibility and running counts.
class TabNavigation : public ObservableObject {
    Q_OBJECT
public:
    // The store read off the main thread, the shared open list, and the runner's parts asked
    // about the runs: the runs, those elsewhere, the survey's unanswered computers and the
    // reports a shown session marks read. All absent without a runner.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        const RunSurvey *survey = nullptr;
        RunReports *reports = nullptr;
    };

    // The facets moving between sessions reads and changes: the tabs, the list it steps through
    // and the sidebar's folds.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        SessionBrowserModel &browser;
        WindowLayout &layout;
        EarlierFolds &folds;
        WelcomePane &welcomePane;
        WindowSaving &saving;
    };

    TabNavigation(Services services, const WindowID &window, Facets facets);

    // Opens the session with that key, looking it up in the store when the window does not know
    // it; with `collapsingSidebar` a shown sidebar is hidden first.
    void open(const SessionKey &key, bool collapsingSidebar);
    // The open list's entry at that index (the whole shared list, pinned first).
    void openRecent(int index);
    void selectNextTab() { stepTab(1); }
    void selectPreviousTab() { stepTab(-1); }
    // Opens the next session whose agent waits for the person, blocked ones first.
    void openNextWaiting();

    // This window's tabs: the open list's entries no other window shows, in the list's order.
    std::vector<SessionSummary> windowTabs() const;

    bool isInFront(const SessionSummary &session) const;
    // Whether the run is the front session of some visible window (the runner's in-front test).
    bool isInAnyFront(const RunTable::Running &run) const;

    bool isWindowVisible() const {
        return track(isWindowVisible_, &TabNavigation::isWindowVisibleChanged);
    }
    void windowVisibilityChanged(bool visible);

    // Runs of the runner whose execution has not ended.
    int runningTotal() const;
    // Sessions of the group that run in the application.
    int runningCount(const ProjectGroup &group) const;
    bool isRunning(const SessionKey &key) const;

    bool isCollapsed(const ProjectGroup &group) const;
    // Folds or unfolds a group as the user asked; nothing when it already is.
    void setExpanded(bool expanded, const ProjectGroup &group);
    // The arrow keys at a group's edge step into a folded neighbour; the key selected, or none
    // when the list steps by itself.
    std::optional<SessionKey> stepAcrossGroups(int direction);
    const std::set<ProjectKey> &openedByNavigation() const {
        return track(openedByNavigation_, &TabNavigation::openedByNavigationChanged);
    }
    void toggleSidebar();

Q_SIGNALS:
    void isWindowVisibleChanged();
    void openedByNavigationChanged();

private:
    void stepTab(int step);
    void openFound(const SessionSummary &session, bool collapsingSidebar);
    // The window's best summary for a key: its front session, then the open list, then its rows.
    std::optional<SessionSummary> knownSession(const SessionKey &key) const;
    static QCoro::Task<> lookUpAndOpen(QPointer<TabNavigation> self, SessionKey key,
                                       bool collapsingSidebar);

    Services services_;
    const WindowID &window_;
    Facets facets_;
    bool isWindowVisible_ = true;
    std::set<ProjectKey> openedByNavigation_;
};

} // namespace corvane::ui
