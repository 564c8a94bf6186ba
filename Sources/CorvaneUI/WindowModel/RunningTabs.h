#pragma once

#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/SessionFilter.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WelcomeState;
class WindowForeignViews;
class WindowRows;
class WindowSaving;
class WindowTabs;

// Every session the runner has running gets a tab in the shared open list, whoever started it:
// this facet finds the runs without one, decides which index row or provisional summary stands
// for each, and answers whether the interface still holds a run (the window's rows let the
// runner forget an ended one once nothing lists or shows it). It also rebuilds the primary
// window's tabs from its saved state. It keeps no state of its own but the pinned sessions read
// ahead for that rebuild.
class RunningTabs : public QObject {
    Q_OBJECT
public:
    // The shared open list, the runs that get tabs and the stopping that tells whether a lost
    // tab's run may still run (both absent without a runner), and the welcome state; the store read
    // off the main thread, the computers shown, and the runner's hosting and shells, for the
    // rebuilt tabs.
    struct Services {
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
        RunStopping *stopping = nullptr;
        const RunHosting *hosting = nullptr;
        SessionShells *shells = nullptr;
        WelcomeState *welcome = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const MachinesModel *machines = nullptr;
        // Dates the tabs that stand in for sessions not known yet.
        const WallClock *clock = nullptr;
    };

    using Resolve = std::function<std::optional<SessionKey>(const SessionSummary &)>;

    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        SessionBrowserModel &browser;
        WindowSaving &saving;
        WindowForeignViews &foreignViews;
        WindowRows &rows;
    };

    RunningTabs(Services services, Facets facets);

    // The pinned sessions read ahead at start for the rebuild's filter: the rebuild takes them
    // instead of asking the store, once.
    void seedPinnedTabs(std::vector<SessionSummary> pinned) { pinnedSeed_ = std::move(pinned); }
    // The primary window's tabs, marks, use order and front, rebuilt from its saved state; the
    // pinned sessions, unlisted segments included, are those of `pinnedFilter`.
    static QCoro::Task<> restoreTabs(QPointer<RunningTabs> self, WindowState state,
                                     SessionFilter pinnedFilter);

    // Lists, in one call to the open list, the live runs that have no tab yet, oldest first.
    void listRunningSessions();
    // The runner recorded a run: the welcome is over, and the run gets a tab unless it has one;
    // a restored tab that stood in for it takes its listing.
    void listRecorded(const RunTable::Running &run);
    // The index row that stands for the run, else the provisional summary made from it.
    SessionSummary listing(const RunTable::Running &run) const;
    // Whether the interface still holds the run: listed, or shown by some window.
    bool stands(const RunTable::Running &run) const;
    // Whether this window's front session is the given run.
    bool isShowing(const SessionKey &execution) const;
    // Whether the tab's process is known to be gone: it has a lost mark, nothing holds it, it
    // waits for no server, and the runner cannot still be running the marked execution.
    bool isProcessLost(const SessionSummary &session) const;

    static bool isListed(const RunTable::Running &run, const std::vector<SessionSummary> &among,
                         const Resolve &resolving);
    static std::optional<SessionSummary> row(const RunTable::Running &run,
                                             const std::vector<SessionSummary> &rows,
                                             const Resolve &resolving);

    // Whether any window of the registry shows the session: a run shown in another window
    // stands too. Unset: no other window.
    std::function<bool(const SessionKey &session)> shownInAnyWindow;

private:
    Resolve resolver() const;
    void followStandIns(const std::vector<SessionKey> &keys);

    Services services_;
    Facets facets_;
    std::optional<std::vector<SessionSummary>> pinnedSeed_;
    // The restored tabs that stand in for sessions their computer has not told of yet.
    std::unordered_set<SessionKey> standIns_;
    bool followsStandIns_ = false;
};

} // namespace corvane::ui
