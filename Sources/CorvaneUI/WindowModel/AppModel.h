#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/MenuContributors.h"
#include "CorvaneUI/WindowModel/MenuState.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/SessionFilter.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::ui {

class EarlierFolds;
class FrontFiles;
class FrontGit;
class FrontSession;
class ListTiers;
class NewSessionEntry;
class ProjectChanges;
class ProjectOperations;
class ProjectSections;
class RemoteNotes;
class RunController;
class RunnerClaim;
class RunningTabs;
class SessionArchiving;
class SessionBrowserModel;
class SessionEdits;
class SessionResuming;
class SessionRestart;
class SessionStarting;
class ShellActions;
class TabClosing;
class TabNavigation;
class TabOpening;
class TabSelection;
class TerminalLinks;
class WelcomePane;
class WindowLayout;
class WindowMachines;
class WindowPeers;
class WindowArtifacts;
class WindowClosing;
class WindowFlags;
class WindowForeignViews;
class WindowOverview;
class WindowPreview;
class WindowThreads;
class WindowQuestions;
class WindowRows;
class WindowSaving;
class WindowSwitcher;
class WindowTabs;
class WorkspaceFiles;

// The model behind one main window: its identity, the services it reaches through its context,
// and the facets that hold its state, one per group of behaviour (docs/window-model.md says
// which facet owns which member). Built by the start-up's window factory without doing any
// work; the window's root view starts it when the window shows. Main thread only.
class AppModel : public ObservableObject {
    Q_OBJECT
public:
    AppModel(WindowID windowID, WindowContext context, QObject *parent = nullptr);
    ~AppModel() override;

    const WindowID &windowID() const { return windowID_; }
    bool isPrimary() const { return windowID_.isPrimary(); }
    const WindowContext &context() const { return context_; }
    // The runner's parts, for what is made beside the window's facets (a sheet's model).
    const RunnerParts &runnerParts() const { return runnerParts_; }

    // The registry that holds this window, set by the registry itself; it never keeps the
    // registry alive, and the registry clears it before it goes.
    WindowPeers *windows() const { return track(windows_, &AppModel::windowsChanged); }
    void setWindows(WindowPeers *registry) {
        assign(windows_, registry, &AppModel::windowsChanged);
    }

    // What this window's menu bar shows, recomputed whenever what it was computed from changes.
    const MenuState &menuState() const { return track(menuState_, &AppModel::menuStateChanged); }
    // The menu state by its rules, from what the window and its facets hold now.
    MenuState makeMenuState() const;

    // The window's three session-list queries: the sidebar's list, the members of user
    // projects, and whether any archived session exists.
    SessionBrowserModel &browser() { return *browser_; }
    const SessionBrowserModel &browser() const { return *browser_; }
    SessionBrowserModel &projectMembers() { return *projectMembers_; }
    SessionBrowserModel &archivedProbe() { return *archivedProbe_; }
    // The filters the three queries start with.
    static SessionFilter browserFilter();
    static SessionFilter projectMembersFilter();
    static SessionFilter archivedProbeFilter();
    // The pinned sessions the restore makes tabs of, unlisted segments included.
    static SessionFilter pinnedTabsFilter();
    // The pinned sessions read ahead at start for this filter: the restore takes them instead of
    // asking the store, once.
    void seedPinnedTabs(std::vector<SessionSummary> pinned);

    WindowTabs &tabs() { return *tabs_; }
    const WindowTabs &tabs() const { return *tabs_; }
    // Every way a session comes to the front or leaves the tabs.
    TabOpening &opening() { return *opening_; }
    const TabOpening &opening() const { return *opening_; }
    WindowQuestions &questions() { return *questions_; }
    const WindowQuestions &questions() const { return *questions_; }
    WindowRows &rows() { return *rows_; }
    const WindowRows &rows() const { return *rows_; }
    WindowLayout &layout() { return *layout_; }
    const WindowLayout &layout() const { return *layout_; }
    WindowSaving &saving() { return *saving_; }
    const WindowSaving &saving() const { return *saving_; }
    // Session actions.
    SessionStarting &starting() { return *starting_; }
    const SessionStarting &starting() const { return *starting_; }
    RunningTabs &runningTabs() { return *runningTabs_; }
    const RunningTabs &runningTabs() const { return *runningTabs_; }
    TabNavigation &navigation() { return *navigation_; }
    const TabNavigation &navigation() const { return *navigation_; }
    SessionEdits &edits() { return *edits_; }
    const SessionEdits &edits() const { return *edits_; }
    SessionArchiving &archiving() { return *archiving_; }
    const SessionArchiving &archiving() const { return *archiving_; }
    ShellActions &shellActions() { return *shellActions_; }
    const ShellActions &shellActions() const { return *shellActions_; }
    TabClosing &tabClosing() { return *tabClosing_; }
    const TabClosing &tabClosing() const { return *tabClosing_; }
    SessionResuming &resuming() { return *resuming_; }
    const SessionResuming &resuming() const { return *resuming_; }
    ListTiers &tiers() { return *tiers_; }
    const ListTiers &tiers() const { return *tiers_; }
    EarlierFolds &folds() { return *folds_; }
    const EarlierFolds &folds() const { return *folds_; }
    TabSelection &selection() { return *selection_; }
    const TabSelection &selection() const { return *selection_; }
    WelcomePane &welcomePane() { return *welcomePane_; }
    const WelcomePane &welcomePane() const { return *welcomePane_; }
    SessionRestart &restarts() { return *restarts_; }
    const SessionRestart &restarts() const { return *restarts_; }
    FrontSession &front() { return *front_; }
    // The git state of the front session's folder.
    FrontGit &frontGit() { return *frontGit_; }
    const FrontGit &frontGit() const { return *frontGit_; }
    // Links clicked and files dropped in the shells' terminals.
    TerminalLinks &terminalLinks() { return *terminalLinks_; }
    const FrontSession &front() const { return *front_; }
    // The window's side of the remote computers: labels, shown paths, removals.
    WindowMachines &machines() { return *machines_; }
    const WindowMachines &machines() const { return *machines_; }
    RemoteNotes &remoteNotes() { return *remoteNotes_; }
    // Every way of opening the New Session sheet.
    NewSessionEntry &newSessionEntry() { return *newSession_; }
    const RemoteNotes &remoteNotes() const { return *remoteNotes_; }
    WindowPreview &preview() { return *preview_; }
    WindowThreads &threads() { return *threads_; }
    WindowClosing &closing() { return *closing_; }
    WindowArtifacts &artifacts() { return *artifacts_; }
    WindowSwitcher &switcher() { return *switcher_; }
    const WindowSwitcher &switcher() const { return *switcher_; }
    WindowOverview &overview() { return *overview_; }
    WindowFlags &flags() { return *flags_; }
    WindowForeignViews &foreignViews() { return *foreignViews_; }
    const WindowForeignViews &foreignViews() const { return *foreignViews_; }
    const WindowFlags &flags() const { return *flags_; }
    const WindowOverview &overview() const { return *overview_; }
    const WindowArtifacts &artifacts() const { return *artifacts_; }
    const WindowClosing &closing() const { return *closing_; }
    const WindowThreads &threads() const { return *threads_; }
    const WindowPreview &preview() const { return *preview_; }
    // User projects: their sidebar sections, the change pipeline and the operations.
    ProjectSections &projects() { return *projects_; }
    const ProjectSections &projects() const { return *projects_; }
    ProjectChanges &projectChanges() { return *projectChanges_; }
    const ProjectChanges &projectChanges() const { return *projectChanges_; }
    ProjectOperations &projectOperations() { return *projectOperations_; }
    const ProjectOperations &projectOperations() const { return *projectOperations_; }
    // The window's file workspace, and the facet that keeps it on the front session.
    WorkspaceFiles &files() { return *files_; }
    const WorkspaceFiles &files() const { return *files_; }
    FrontFiles &frontFiles() { return *frontFiles_; }
    const FrontFiles &frontFiles() const { return *frontFiles_; }
    // The run the workspace shows, for the views that draw it.
    RunController &shownRun() { return *shownRun_; }
    const RunController &shownRun() const { return *shownRun_; }

    // Facets that follow the front session: `assigned` runs on every assignment of the front
    // (the git and file following), before anything else.
    void
    addFrontFollower(std::function<void(const std::optional<SessionSummary> &before)> assigned);
    // Facets that see every delivery of list rows after the window reconciled with them (the
    // list tiers).
    void addRowsFollower(std::function<void(const std::vector<SessionSummary> &)> follow);

    // Begins the window's work when it shows: the shared services it needs and the restore of
    // its saved state. A second call repeats the restore request, which then does nothing.
    void start();
    // Ends all of the window's own activity.
    void stop();
    // Stops what belongs to the window itself and saves or discards its state; the model may be
    // shown again and started anew.
    void stopWindow();
    // Writes the window's state at once, bypassing the quiet period, when it has restored.
    QCoro::Task<> saveForQuit();

    // The user's change of the sidebar's list filter; a saved filter never overrides it.
    void setFilter(SessionFilter filter);

    // Asks for a save of the window's state (debounced).
    void saveWindowState();

    // The one-time notice that the phone console is up, and the bar of its own start-up
    // question (AppModelPhone.cpp).
    bool showsPhoneNotice() const;
    std::optional<std::string> phoneNoticeText() const;
    bool phoneQuestionWaits() const;
    void dismissPhoneNotice();

Q_SIGNALS:
    void windowsChanged();
    void menuStateChanged();

private:
    // The steps of construction, in their order.
    void makeLists();
    void makeGround();
    void makeRowFacets();
    void makeSessionActions();
    void makeListFacets();
    void makeRestartsAndClaim();
    void makeFrontFacets();
    void makeClosingAndViews();
    void makeProjectFacets();
    void makeFileFacets();
    void makeShownRun();
    void readPreviews();
    void wireLaterFacets();
    void wirePeers();
    void wireSaving();
    void wireFrontFollowers();
    void followFrontGit();
    void followMachines();
    void wireClosing();
    void wireOpenSessions();
    void trackMenuState();
    void followFront();
    void wireQueries();
    static QCoro::Task<> restoreFrontOf(QPointer<AppModel> model, std::optional<std::string> saved);
    void frontChanged(const std::optional<SessionSummary> &before);
    void rowsDelivered(const std::vector<SessionSummary> &rows);
    void startListsAfterBrowser();
    void frontsFollowTheirTabs();

    WindowID windowID_;
    WindowContext context_;
    // The runner's parts the facets are handed, gathered once from the context's runner.
    RunnerParts runnerParts_;
    WindowPeers *windows_ = nullptr;
    MenuState menuState_;
    MenuContributors menuContributors_;
    std::unique_ptr<SessionBrowserModel> projectMembers_;
    std::unique_ptr<SessionBrowserModel> archivedProbe_;
    std::unique_ptr<SessionBrowserModel> browser_;
    // Started, and the other lists not yet: they start with the browser's first list.
    bool listsAfterBrowser_ = false;
    std::unique_ptr<WindowTabs> tabs_;
    std::unique_ptr<TabOpening> opening_;
    // Before the layout, which reads its panel and editor.
    std::unique_ptr<WorkspaceFiles> files_;
    std::unique_ptr<WindowLayout> layout_;
    std::unique_ptr<ShellActions> shellActions_;
    std::unique_ptr<WindowQuestions> questions_;
    std::unique_ptr<WindowSaving> saving_;
    std::unique_ptr<WindowRows> rows_;
    std::unique_ptr<WindowForeignViews> foreignViews_;
    std::unique_ptr<WindowFlags> flags_;
    std::unique_ptr<SessionStarting> starting_;
    std::unique_ptr<RunningTabs> runningTabs_;
    std::unique_ptr<SessionArchiving> archiving_;
    std::unique_ptr<SessionResuming> resuming_;
    std::unique_ptr<ListTiers> tiers_;
    std::unique_ptr<EarlierFolds> folds_;
    std::unique_ptr<TabSelection> selection_;
    std::unique_ptr<WelcomePane> welcomePane_;
    std::unique_ptr<TabNavigation> navigation_;
    std::unique_ptr<SessionRestart> restarts_;
    std::unique_ptr<RunnerClaim> runnerClaim_;
    std::unique_ptr<FrontSession> front_;
    std::unique_ptr<FrontGit> frontGit_;
    std::unique_ptr<RemoteNotes> remoteNotes_;
    std::unique_ptr<WindowMachines> machines_;
    std::unique_ptr<NewSessionEntry> newSession_;
    std::unique_ptr<WindowPreview> preview_;
    std::unique_ptr<WindowThreads> threads_;
    std::unique_ptr<SessionEdits> edits_;
    std::unique_ptr<WindowClosing> closing_;
    std::unique_ptr<TabClosing> tabClosing_;
    std::unique_ptr<WindowArtifacts> artifacts_;
    std::unique_ptr<WindowSwitcher> switcher_;
    std::unique_ptr<WindowOverview> overview_;
    std::unique_ptr<ProjectSections> projects_;
    std::unique_ptr<ProjectChanges> projectChanges_;
    std::unique_ptr<ProjectOperations> projectOperations_;
    std::unique_ptr<TerminalLinks> terminalLinks_;
    std::unique_ptr<FrontFiles> frontFiles_;
    std::unique_ptr<RunController> shownRun_;
    std::vector<std::function<void(const std::vector<SessionSummary> &)>> rowsFollowers_;
    std::vector<std::function<void(const std::optional<SessionSummary> &)>> frontFollowers_;
};

} // namespace corvane::ui
