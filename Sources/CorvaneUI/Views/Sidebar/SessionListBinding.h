#pragma once

#include "CorvaneUI/Views/Sidebar/FilterBar.h"
#include "CorvaneUI/Views/Sidebar/ReadLatch.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class EarlierFolds;
class ElsewhereSessions;
class IndexStatus;
class MachinesModel;
class RunLookup;
class RunReports;
class SessionArchiving;
class SessionBrowserModel;
class SessionListView;
class TabNavigation;
class TabOpening;
class WelcomePane;
class WelcomeState;
class WindowFlags;
class WindowMachines;
class WindowSaving;
class WindowTabs;
struct SessionListState;

// Keeps a window's sidebar column drawn from its window model, and hands the user's gestures in
// the column to the model: its folds, the Earlier tiers and the filter live on the model.
class SessionListBinding : public QObject {
public:
    // The window's parts the column draws from and hands gestures to.
    struct Facets {
        SessionBrowserModel &browser;
        WindowTabs &tabs;
        TabOpening &opening;
        WindowFlags &flags;
        EarlierFolds &folds;
        TabNavigation &navigation;
        WindowMachines &machines;
        SessionArchiving &archiving;
        WindowSaving &saving;
        WelcomePane &welcomePane;
    };
    // What the column asks of the window as a whole: the filter the user picks, and the menus of
    // rows and folder groups, whose choices reach across the window.
    struct WindowActions {
        std::function<void(SessionFilter)> setFilter;
        std::function<std::vector<SessionMenuEntry>(const SessionSummary &,
                                                    const SessionActionsMenu::Options &)>
            menuEntries;
        std::function<void(QMenu &, const SessionSummary &, const SessionActionsMenu::Options &)>
            fillMenu;
        std::function<void(QMenu &, const ProjectGroup &, const SessionActionsMenu::Options &)>
            fillGroupMenu;
    };

    // The runner's parts a row's run is read from: which run a session has and what it does,
    // its unread turn, and the conversations running outside the application. Either all are
    // given or none (without a runner nothing runs).
    struct Runs {
        const RunLookup *lookup = nullptr;
        const RunReports *reports = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
    };
    // What the column reads besides the facets, all of which outlive the window: the clock of
    // its dates, the runs its rows tell of, the computers (their badges and copying), the
    // index's first pass, and the welcome's notes the user dismisses.
    struct Services {
        const WallClock *clock = nullptr;
        Runs runs{};
        const MachinesModel *machines = nullptr;
        const IndexStatus *indexStatus = nullptr;
        WelcomeState *welcome = nullptr;
    };

    SessionListBinding(const Services &services, Facets facets, WindowActions window,
                       SessionListView &view, SessionActionsMenu::Options menuOptions = {});
    // What the runs tell of a session's run, as every list of session rows shows it; nothing
    // without a runner.
    static void fillRunState(SessionRowInputs &inputs, const Runs &runs);

    // What the column shows now, from the window model and its companions.
    SessionListState state() const;

    // The filter bar's inputs: the remote computers to choose from, and whether the archived
    // chip shows (while archived sessions show or any exist).
    FilterBarState filterBarState() const;

private:
    // The parts of `state()`.
    SessionListState headerState() const;
    void addNotes(SessionListState &state) const;
    SessionListItems drawnItems() const;
    void render();
    // Reads anew the shown rows whose own live inputs changed, and hands the list just those
    // lines: a run's report changes its session's row, not the list around it.
    void refreshRows();
    void showContextMenu(const SessionKey &key, const QPoint &at);
    void showGroupMenu(const ProjectKey &key, const QPoint &at);
    void wire();
    SessionRowInputs rowInputs(const SessionSummary &session) const;
    // An answer about some sessions kept like the rows' inputs: while it is asked of the same
    // shared summaries and nothing it was read from changed.
    template <class Answer> struct Kept {
        std::vector<SessionSummary> sessions;
        Answer answer{};
        ReadLatch::Reads reads;
        bool isDrawn = false;
    };
    template <class Key, class Answer, class Ask>
    const Answer &kept(std::unordered_map<Key, Kept<Answer>> &answers, const Key &key,
                       const std::vector<SessionSummary> &sessions, Ask ask) const;
    // The running state flagged on a fold.
    std::optional<SessionState> foldMark(const std::string &fold,
                                         const std::vector<SessionSummary> &sessions) const;
    // Whether a group's folder is folded: a folder with a run of its own opens.
    bool isCollapsed(const ProjectGroup &group) const;

    // The rows of one drawing, in the order drawn: each one's inputs and its line, with the
    // identity of its summary and its inset beside them, read without following a pointer.
    struct DrawnRow {
        const SessionKey *key = nullptr;
        int inset = 0;
        std::shared_ptr<const SessionRowInputs> inputs;
        std::shared_ptr<const SessionListItem> item;
        // What its inputs were read from.
        ReadLatch::Reads reads;
        // Its line's place in the list shown.
        std::size_t place = 0;
    };
    using DrawnRows = std::vector<DrawnRow>;
    std::shared_ptr<const SessionListItem> listedRow(const SessionSummary &session, int inset,
                                                     DrawnRows &drawn) const;

    Services services_;
    Facets facets_;
    WindowActions window_;
    SessionListView &view_;
    SessionActionsMenu::Options menuOptions_;
    // Whether the list showed when last drawn: the toggle turns that over.
    bool shownExpanded_ = false;
    // The window's scroll target when last drawn: only a change of it scrolls.
    std::optional<SessionKey> shownRevealTarget_;
    // The rows of the last drawing. Most deliveries change a few rows of thousands: a row whose
    // summary is the same shared one, while nothing its own live inputs were read from (its
    // run's activity, the runs, statuses, computers) changed since, keeps its inputs and its
    // line, and is not looked at again. A row whose live inputs changed is read anew in its
    // place, and keeps its line when it reads as it did.
    // They are matched in drawing order: rows stand where they stood, save the few that moved,
    // which are worked out again. Kept inputs hold their summary, so its identity (the address
    // of its key in the shared fields) is not reused meanwhile.
    mutable DrawnRows rowInputsKept_;
    mutable std::size_t keptCursor_ = 0;
    mutable int keptMisses_ = 0;
    // The kept rows by summary, made only when rows moved in numbers.
    mutable std::unordered_map<const SessionKey *, std::size_t> keptIndex_;
    mutable std::unordered_map<std::string, Kept<std::optional<SessionState>>> marksKept_;
    mutable std::unordered_map<ProjectKey, Kept<bool>> foldsKept_;
    // What the folds' answers were read from: a change draws the column again.
    ReadLatch *liveInputs_;
    // What the rows were read from: a change reads those rows again, and only them.
    ReadLatch *rowReads_;
    bool refreshesRows_ = false;
    // The lines the list shows, as last handed to it.
    SessionListItems shownItems_;
};

} // namespace corvane::ui
