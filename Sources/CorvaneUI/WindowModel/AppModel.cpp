/*
 * Builds the model of one window from many facet objects and joins them to each other, to the
 * services in the window's context and to the session runner. Construction makes the facets in
 * dependency order and then sets hooks and connections, through which an early facet reaches one
 * made after it. Rows come in from the browser list and pass through rowsDelivered to the row
 * marks, the tiers and the row followers. A new front session passes through frontChanged to git,
 * files, folds and the shared open list, and a save follows. Between start and stop the lists, the
 * machine removals and git are followed; start also restores the saved state without waiting for
 * it, and stop flushes or discards that state. The menu state is derived from the facets and
 * rebuilt when what it reads changes.
 */
#include "CorvaneUI/WindowModel/AppModel.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/PreviewReading.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/RunnerClaim.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/SessionRestart.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowRows.h"

#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"
#include "CorvaneUI/WindowModel/WindowClosing.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "CorvaneUI/WindowModel/WindowThreads.h"

namespace corvane::ui {

namespace {

// The file workspace's ways out: the window's desktop edges, and the front session that
// mentions are typed into, which the front files answer once they are made.
WorkspaceFiles::Hooks filesHooks(const WindowContext &context,
                                 const std::unique_ptr<FrontFiles> &front) {
    WorkspaceFiles::Hooks hooks;
    hooks.copyToPasteboard = context.copyText;
    hooks.beep = context.beep;
    hooks.fileHandler = context.fileHandler;
    hooks.carryOutside = context.carryOutside;
    // The lambda refers to the owning pointer, not to the front files themselves. The workspace is
    // made in makeGround while that pointer is still null, and makeFileFacets fills it later, so a
    // pointer taken here by value would stay null. The pointer passed in must therefore be a
    // member that lives as long as the hook, not a temporary.
    hooks.mentionTarget = [&front]() -> std::optional<WorkspaceFiles::MentionTarget> {
        // Before the front files exist there is no session to type a mention into, and the answer
        // is an empty optional.
        return front ? front->mentionTarget() : std::nullopt;
    };
    return hooks;
}

} // namespace

// The runner's parts are taken from context_, the member, because the parameter has already been
// moved from by then. Members are initialised in the order of their declaration, so context_ has
// to stay declared before runnerParts_.
AppModel::AppModel(WindowID windowID, WindowContext context, QObject *parent)
    : ObservableObject(parent), windowID_(std::move(windowID)), context_(std::move(context)),
      runnerParts_(RunnerParts::of(context_.runner)) {
    // The steps down to makeShownRun create facets; those from readPreviews on mostly join them. A
    // make step dereferences the pointers filled by the steps before it, so moving one up can
    // dereference null. The joining steps use facets from several groups and need the whole set in
    // place.
    makeLists();
    makeGround();
    makeRowFacets();
    makeSessionActions();
    makeListFacets();
    makeRestartsAndClaim();
    makeFrontFacets();
    makeClosingAndViews();
    makeProjectFacets();
    makeFileFacets();
    makeShownRun();
    readPreviews();
    wireLaterFacets();
    wirePeers();
    wireSaving();
    wireFrontFollowers();
    // This adds the first two entries to the front followers. Anything added through
    // addFrontFollower once the model is built runs after git and the file panel.
    followFrontGit();
    followMachines();
    wireClosing();
    wireOpenSessions();
    trackMenuState();
    followFront();
    wireQueries();
    // The claim comes last because it lets the runner's news into the tabs, rows and navigation,
    // whose hooks into later facets have all been set by now.
    runnerClaim_->claimWhenFirst(isPrimary());
}

// A facet is made after every facet it is built from: the order of these steps is the order of
// the members.
void AppModel::makeLists() {
    // The three lists read the same store through different filters. None is started here: start
    // begins the browser, and startListsAfterBrowser begins the other two once the browser has
    // delivered rows or failed.
    projectMembers_ =
        std::make_unique<SessionBrowserModel>(*context_.store, projectMembersFilter(), false);
    archivedProbe_ =
        std::make_unique<SessionBrowserModel>(*context_.store, archivedProbeFilter(), false);
    browser_ = std::make_unique<SessionBrowserModel>(*context_.store, browserFilter(), true);
}

// The facets every other one builds on: the tabs and their opening, the file workspace, the layout,
// the shells, the questions and the saving.
void AppModel::makeGround() {
    // The tabs hold the front session, which the rest of this model reads through openSession.
    // They take the browser by reference, so makeLists has to run first.
    tabs_ = std::make_unique<WindowTabs>(
        WindowTabs::Services{.openSessions = context_.openSessions, .lookup = runnerParts_.lookup},
        windowID_, *browser_);
    // Opening is made before the rows, threads, folds and resume steps that it also has to reach.
    // It gets those through its hooks: saveState, openingShowing, resume and noteSwitcherOpen.
    opening_ =
        std::make_unique<TabOpening>(TabOpening::Services{.store = context_.store,
                                                          .background = context_.background,
                                                          .clock = context_.clock,
                                                          .openSessions = context_.openSessions,
                                                          .lookup = runnerParts_.lookup,
                                                          .shells = runnerParts_.shells,
                                                          .resuming = runnerParts_.resuming},
                                     windowID_, *tabs_);
    // frontFiles_ is still null at this point. The hook keeps a reference to the member and looks
    // at it when a mention is asked for.
    files_ = std::make_unique<WorkspaceFiles>(context_.projectFiles, context_.background,
                                              context_.machines, context_.fileServices,
                                              filesHooks(context_, frontFiles_));
    // The editor's use is counted where the runner counts the rest.
    QObject::connect(
        files_.get(), &WorkspaceFiles::featureUsed, files_.get(),
        [runner = QPointer<SessionRunner>(context_.runner)](const UsageWeek::Event &event) {
            // The guarded pointer turns null when the runner is destroyed, and a runner may also
            // have no usage counter. In both cases the event is dropped. The runner is asked again
            // for each event, so a counter that appears later is found.
            if (const auto usage = runner ? runner->installations().usage() : nullptr)
                usage->record(event);
        });
    layout_ = std::make_unique<WindowLayout>(WindowLayout::Services{.sleeper = context_.sleeper},
                                             *files_);
    // Shell actions need the layout made just above. Closing a tab and listing a shell's session
    // belong to facets made much later, so wireLaterFacets supplies them as closeTab and
    // listForShell.
    shellActions_ =
        std::make_unique<ShellActions>(ShellActions::Services{.shells = runnerParts_.shells,
                                                              .lookup = runnerParts_.lookup,
                                                              .machines = context_.machines,
                                                              .background = context_.background,
                                                              .sleeper = context_.sleeper},
                                       *tabs_, *opening_, *layout_);
    // One questions facet serves the whole window: archiving, machines, edits, tab closing and
    // project changes are all handed this same object.
    questions_ = std::make_unique<WindowQuestions>(
        WindowQuestions::Services{.firstStop = context_.firstStop,
                                  .settings = context_.settings,
                                  .store = context_.store,
                                  .background = context_.background,
                                  .resuming = runnerParts_.resuming,
                                  .lookup = runnerParts_.lookup},
        *shellActions_);
    // Saving is made early because many facets ask it to save, but it can't restore anything yet.
    // Its restore hooks and the contributor for the filters are attached in wireSaving, which has
    // to run before start calls restore.
    saving_ = std::make_unique<WindowSaving>(
        WindowSaving::Services{.store = context_.store,
                               .background = context_.background,
                               .sleeper = context_.sleeper,
                               .openSessions = context_.openSessions,
                               .lookup = runnerParts_.lookup,
                               .stopping = runnerParts_.stopping},
        windowID_, WindowSaving::Facets{.tabs = *tabs_, .layout = *layout_});
}

// What keeps the tabs in step with the list and the runner, and the marks on its rows.
void AppModel::makeRowFacets() {
    // The rows need the threads and the running tabs, both made after them. Those calls go through
    // followThreads, foldThreads and listRunningSessionsHook, set in wireLaterFacets and
    // wireQueries.
    rows_ = std::make_unique<WindowRows>(
        WindowRows::Services{.openSessions = context_.openSessions,
                             .machines = context_.machines,
                             .lookup = runnerParts_.lookup,
                             .views = runnerParts_.views,
                             .shells = runnerParts_.shells,
                             .survey = runnerParts_.survey,
                             .stopping = runnerParts_.stopping,
                             .store = context_.store,
                             .background = context_.background,
                             .clock = context_.clock},
        windowID_, WindowRows::Facets{.tabs = *tabs_, .opening = *opening_, .saving = *saving_});
    // Takes the rows by reference, so it follows them. Its set of awaited machines is what saving
    // consults through isAwaitingMachine.
    foreignViews_ = std::make_unique<WindowForeignViews>(
        WindowForeignViews::Services{.resuming = runnerParts_.resuming,
                                     .lookup = runnerParts_.lookup,
                                     .hosting = runnerParts_.hosting,
                                     .openSessions = context_.openSessions,
                                     .store = context_.store,
                                     .background = context_.background},
        WindowForeignViews::Facets{
            .tabs = *tabs_, .opening = *opening_, .rows = *rows_, .saving = *saving_});
    // Flags need the order in which the list is drawn, which the folds know. As the folds are made
    // later, wireQueries hands it over as the drawnSessions hook.
    flags_ = std::make_unique<WindowFlags>(
        WindowFlags::Services{.store = context_.store,
                              .background = context_.background,
                              .openSessions = context_.openSessions,
                              .installations = runnerParts_.installations},
        WindowFlags::Facets{.tabs = *tabs_, .rows = *rows_, .saving = *saving_});
}

// Starting, running, archiving and resuming sessions.
void AppModel::makeSessionActions() {
    starting_ = std::make_unique<SessionStarting>(
        SessionStarting::Services{.launching = runnerParts_.launching,
                                  .clock = context_.clock,
                                  .store = context_.store,
                                  .background = context_.background},
        SessionStarting::Facets{.opening = *opening_, .browser = *browser_, .rows = *rows_});
    // Running tabs use the foreign views and the rows of the step before. Saving calls back into
    // them through restoreTabs to bring back a window's tabs.
    runningTabs_ =
        std::make_unique<RunningTabs>(RunningTabs::Services{.openSessions = context_.openSessions,
                                                            .lookup = runnerParts_.lookup,
                                                            .stopping = runnerParts_.stopping,
                                                            .hosting = runnerParts_.hosting,
                                                            .shells = runnerParts_.shells,
                                                            .welcome = context_.welcome,
                                                            .store = context_.store,
                                                            .background = context_.background,
                                                            .machines = context_.machines,
                                                            .clock = context_.clock},
                                      RunningTabs::Facets{.tabs = *tabs_,
                                                          .opening = *opening_,
                                                          .browser = *browser_,
                                                          .saving = *saving_,
                                                          .foreignViews = *foreignViews_,
                                                          .rows = *rows_});
    archiving_ = std::make_unique<SessionArchiving>(
        SessionArchiving::Services{.store = context_.store,
                                   .background = context_.background,
                                   .lookup = runnerParts_.lookup,
                                   .sleeper = context_.sleeper},
        SessionArchiving::Facets{.opening = *opening_, .rows = *rows_, .questions = *questions_});
    // Resuming is built over starting, so the two can't change places. Opening a listed session
    // reaches it through the resume hook set in wireClosing.
    resuming_ = std::make_unique<SessionResuming>(
        SessionResuming::Services{.resuming = runnerParts_.resuming,
                                  .lookup = runnerParts_.lookup,
                                  .elsewhere = runnerParts_.elsewhere,
                                  .launching = runnerParts_.launching,
                                  .installations = runnerParts_.installations},
        SessionResuming::Facets{.opening = *opening_, .rows = *rows_, .starting = *starting_});
}

// The list's tiers and folds, the tab selection, the welcome pane and the navigation between
// tabs, over the session actions.
void AppModel::makeListFacets() {
    // The four list facets form a chain: the folds take the tiers, the welcome pane takes the
    // folds, and the navigation takes both the folds and the welcome pane. The selection stands
    // apart and needs just the tabs and opening.
    tiers_ = std::make_unique<ListTiers>(ListTiers::Services{.store = context_.store,
                                                             .background = context_.background,
                                                             .sleeper = context_.sleeper,
                                                             .lookup = runnerParts_.lookup,
                                                             .elsewhere = runnerParts_.elsewhere,
                                                             .settings = context_.settings,
                                                             .indexStatus = context_.indexStatus},
                                         *browser_, *flags_);
    // The folds hold the tiers by reference. The other direction, a new split that must reach the
    // folds, goes through the onSettled hook.
    folds_ = std::make_unique<EarlierFolds>(
        EarlierFolds::Services{.lookup = runnerParts_.lookup,
                               .elsewhere = runnerParts_.elsewhere,
                               .welcome = context_.welcome},
        EarlierFolds::Facets{
            .browser = *browser_, .tiers = *tiers_, .layout = *layout_, .saving = *saving_});
    selection_ = std::make_unique<TabSelection>(
        TabSelection::Services{.openSessions = context_.openSessions}, *tabs_, *opening_);
    welcomePane_ = std::make_unique<WelcomePane>(
        WelcomePane::Services{.welcome = context_.welcome,
                              .store = context_.store,
                              .background = context_.background,
                              .lookup = runnerParts_.lookup,
                              .resuming = runnerParts_.resuming,
                              .elsewhere = runnerParts_.elsewhere,
                              .hosting = runnerParts_.hosting,
                              .installations = runnerParts_.installations,
                              .indexStatus = context_.indexStatus},
        WelcomePane::Facets{.browser = *browser_, .folds = *folds_});
    // The navigation comes last in this step because it uses the welcome pane and the folds. The
    // runner's claim is given it in the next step.
    navigation_ = std::make_unique<TabNavigation>(
        TabNavigation::Services{.store = context_.store,
                                .background = context_.background,
                                .openSessions = context_.openSessions,
                                .lookup = runnerParts_.lookup,
                                .elsewhere = runnerParts_.elsewhere,
                                .survey = runnerParts_.survey,
                                .reports = runnerParts_.reports},
        windowID_,
        TabNavigation::Facets{.tabs = *tabs_,
                              .opening = *opening_,
                              .browser = *browser_,
                              .layout = *layout_,
                              .folds = *folds_,
                              .welcomePane = *welcomePane_,
                              .saving = *saving_});
}

// The restart of a session, and the claim that gives the runner's news to this window's facets.
void AppModel::makeRestartsAndClaim() {
    // A restart draws on both ways to bring a session up, starting and resuming, so both have to
    // exist before it.
    restarts_ = std::make_unique<SessionRestart>(
        SessionRestart::Services{.store = context_.store,
                                 .background = context_.background,
                                 .clock = context_.clock,
                                 .lookup = runnerParts_.lookup,
                                 .resuming = runnerParts_.resuming,
                                 .stopping = runnerParts_.stopping,
                                 .installations = runnerParts_.installations,
                                 .launching = runnerParts_.launching,
                                 .survey = runnerParts_.survey},
        SessionRestart::Facets{.tabs = *tabs_,
                               .opening = *opening_,
                               .rows = *rows_,
                               .starting = *starting_,
                               .resuming = *resuming_});
    // The claim is made here with references to the facets it will feed, but nothing is claimed
    // until the constructor's last line, when their hooks are set.
    runnerClaim_ = std::make_unique<RunnerClaim>(
        RunnerClaim::Services{.runner = context_.runner, .openSessions = context_.openSessions},
        RunnerClaim::Facets{.tabs = *tabs_,
                            .opening = *opening_,
                            .rows = *rows_,
                            .saving = *saving_,
                            .foreignViews = *foreignViews_,
                            .runningTabs = *runningTabs_,
                            .navigation = *navigation_});
}

// What follows the front session: its git state, its computer, the New Session sheet's
// entry, the preview, threads and edits.
void AppModel::makeFrontFacets() {
    // menuContributors_ is shared by reference with the front files, made later. makeMenuState
    // lets it fill in the menu state after the model's own answers.
    front_ =
        std::make_unique<FrontSession>(FrontSession::Services{.lookup = runnerParts_.lookup,
                                                              .views = runnerParts_.views,
                                                              .shells = runnerParts_.shells,
                                                              .terminals = runnerParts_.terminals,
                                                              .survey = runnerParts_.survey,
                                                              .reports = runnerParts_.reports,
                                                              .openSessions = context_.openSessions,
                                                              .fileServices = context_.fileServices,
                                                              .copyText = context_.copyText},
                                       windowID_,
                                       FrontSession::Facets{.tabs = *tabs_,
                                                            .browser = *browser_,
                                                            .layout = *layout_,
                                                            .shellActions = *shellActions_,
                                                            .saving = *saving_},
                                       menuContributors_);
    // This facet is told about changes of the front rather than being connected to the tabs here:
    // followFrontGit adds it as a follower, start takes it up and stop ends it.
    frontGit_ = std::make_unique<FrontGit>(FrontGit::Services{.git = context_.git,
                                                              .machines = context_.machines,
                                                              .clock = context_.clock,
                                                              .background = context_.background,
                                                              .lookup = runnerParts_.lookup},
                                           *tabs_);
    // The terminal links and the front files are both given this one object, so notes from either
    // go through the same place.
    remoteNotes_ = std::make_unique<RemoteNotes>(context_.sleeper);
    // The machines facet is given the archived probe beside the browser. When it wants another
    // filter it goes through the setFilter hook, not straight to the browser, so the change counts
    // as one made in this window.
    machines_ = std::make_unique<WindowMachines>(
        WindowMachines::Services{.machines = context_.machines,
                                 .copyText = context_.copyText,
                                 .openSessions = context_.openSessions},
        windowID_,
        WindowMachines::Facets{.browser = *browser_,
                               .archivedProbe = *archivedProbe_,
                               .tabs = *tabs_,
                               .questions = *questions_,
                               .flags = *flags_});
    // Needs the machines facet from the statement above. The switcher and the project operations
    // later take this same entry.
    newSession_ = std::make_unique<NewSessionEntry>(
        NewSessionEntry::Services{.machines = context_.machines,
                                  .userProjects = context_.userProjects,
                                  .store = context_.store,
                                  .background = context_.background},
        NewSessionEntry::Facets{
            .tabs = *tabs_, .flags = *flags_, .starting = *starting_, .machines = *machines_});
    // The preview is made without a way to load. readPreviews sets its load function if the
    // context has a transcript reader.
    preview_ = std::make_unique<WindowPreview>(
        WindowPreview::Services{.lookup = runnerParts_.lookup,
                                .views = runnerParts_.views,
                                .transcripts = context_.transcripts},
        *tabs_);
    threads_ = std::make_unique<WindowThreads>(
        WindowThreads::Services{.lookup = runnerParts_.lookup,
                                .survey = runnerParts_.survey,
                                .openSessions = context_.openSessions,
                                .store = context_.store,
                                .background = context_.background},
        WindowThreads::Facets{.tabs = *tabs_, .browser = *browser_, .rows = *rows_});
    edits_ = std::make_unique<SessionEdits>(
        SessionEdits::Services{.store = context_.store,
                               .background = context_.background,
                               .clock = context_.clock,
                               .openSessions = context_.openSessions},
        SessionEdits::Facets{.tabs = *tabs_,
                             .opening = *opening_,
                             .rows = *rows_,
                             .questions = *questions_,
                             .saving = *saving_});
}

// Closing tabs and the window, the artifacts, the switcher and the overview.
void AppModel::makeClosingAndViews() {
    // The two closing facets need each other. tabClosing_ takes closing_ by reference, so closing_
    // is made first, and its calls back to tabClosing_ are the putAway and drop hooks set in
    // wireClosing.
    closing_ = std::make_unique<WindowClosing>(
        WindowClosing::Services{.openSessions = context_.openSessions,
                                .lookup = runnerParts_.lookup},
        WindowClosing::Facets{.tabs = *tabs_,
                              .shellActions = *shellActions_,
                              .foreignViews = *foreignViews_,
                              .saving = *saving_});
    tabClosing_ =
        std::make_unique<TabClosing>(TabClosing::Services{.lookup = runnerParts_.lookup,
                                                          .stopping = runnerParts_.stopping,
                                                          .survey = runnerParts_.survey,
                                                          .resuming = runnerParts_.resuming,
                                                          .openSessions = context_.openSessions,
                                                          .firstStop = context_.firstStop,
                                                          .machines = context_.machines,
                                                          .clock = context_.clock,
                                                          .sleeper = context_.sleeper},
                                     windowID_,
                                     TabClosing::Facets{.tabs = *tabs_,
                                                        .opening = *opening_,
                                                        .questions = *questions_,
                                                        .saving = *saving_,
                                                        .shellActions = *shellActions_,
                                                        .resuming = *resuming_,
                                                        .closing = *closing_,
                                                        .foreignViews = *foreignViews_});
    artifacts_ = std::make_unique<WindowArtifacts>(
        WindowArtifacts::Services{.store = context_.store,
                                  .background = context_.background,
                                  .lookup = runnerParts_.lookup,
                                  .openLink = context_.openLink,
                                  .copyText = context_.copyText},
        *tabs_, *opening_);
    // Takes the artifacts from just above and the New Session entry from makeFrontFacets, so it
    // must come after both.
    switcher_ = std::make_unique<WindowSwitcher>(
        WindowSwitcher::Services{.store = context_.store,
                                 .background = context_.background,
                                 .sleeper = context_.sleeper,
                                 .folders = context_.switcherFolders,
                                 .home = context_.home,
                                 .machines = context_.machines,
                                 .fileServices = context_.fileServices},
        *tabs_, *opening_, *artifacts_, *newSession_);
    overview_ = std::make_unique<WindowOverview>(
        WindowOverview::Services{.machines = context_.machines,
                                 .openSessions = context_.openSessions,
                                 .installations = runnerParts_.installations},
        WindowOverview::Facets{
            .tabs = *tabs_, .opening = *opening_, .rows = *rows_, .saving = *saving_});
}

// User projects: their sections, the change pipeline and the operations.
void AppModel::makeProjectFacets() {
    // Sections draw on two lists: the browser, whose filter leaves project members out, and
    // projectMembers_, whose filter takes them and the archived sessions in.
    projects_ = std::make_unique<ProjectSections>(
        ProjectSections::Services{.machines = context_.machines,
                                  .userProjects = context_.userProjects},
        ProjectSections::Facets{.browser = *browser_,
                                .projectMembers = *projectMembers_,
                                .tiers = *tiers_,
                                .flags = *flags_});
    // Changes are built over the sections, and the operations below are built over the changes.
    // Keep the three in this order.
    projectChanges_ = std::make_unique<ProjectChanges>(
        ProjectChanges::Services{.store = context_.store,
                                 .background = context_.background,
                                 .userProjects = context_.userProjects,
                                 .views = runnerParts_.views,
                                 .sleeper = context_.sleeper},
        ProjectChanges::Facets{.opening = *opening_,
                               .questions = *questions_,
                               .flags = *flags_,
                               .folds = *folds_,
                               .projects = *projects_});
    projectOperations_ = std::make_unique<ProjectOperations>(
        ProjectOperations::Services{.userProjects = context_.userProjects,
                                    .store = context_.store,
                                    .background = context_.background,
                                    .clock = context_.clock,
                                    .views = runnerParts_.views,
                                    .openSessions = context_.openSessions},
        ProjectOperations::Facets{.tabs = *tabs_,
                                  .browser = *browser_,
                                  .projectMembers = *projectMembers_,
                                  .flags = *flags_,
                                  .projects = *projects_,
                                  .projectChanges = *projectChanges_,
                                  .newSession = *newSession_});
}

// Links clicked in terminals and the files that follow the front session.
void AppModel::makeFileFacets() {
    // Terminal links and front files form another pair that calls both ways. The links are made
    // first and passed by reference to the front files; they call back through openLocalLink and
    // openFound.
    terminalLinks_ =
        std::make_unique<TerminalLinks>(TerminalLinks::Services{.lookup = runnerParts_.lookup,
                                                                .shells = runnerParts_.shells,
                                                                .background = context_.background,
                                                                .copyText = context_.copyText},
                                        TerminalLinks::Facets{.tabs = *tabs_,
                                                              .files = *files_,
                                                              .remoteNotes = *remoteNotes_,
                                                              .machines = *machines_});
    // From this assignment on, the workspace's mentionTarget hook finds a front to ask, through
    // the reference it was given in makeGround.
    frontFiles_ =
        std::make_unique<FrontFiles>(FrontFiles::Services{.machines = context_.machines,
                                                          .lookup = runnerParts_.lookup,
                                                          .views = runnerParts_.views,
                                                          .home = context_.home,
                                                          .recheckFolder = context_.recheckFolder},
                                     FrontFiles::Facets{.tabs = *tabs_,
                                                        .files = *files_,
                                                        .remoteNotes = *remoteNotes_,
                                                        .saving = *saving_,
                                                        .terminalLinks = *terminalLinks_,
                                                        .machines = *machines_},
                                     menuContributors_);
}

// The controller of the shown run, over the runner's parts its answers read.
void AppModel::makeShownRun() {
    // The controller is the last facet made. It reads through the front, the resume and the
    // restart facets, so makeSessionActions, makeRestartsAndClaim and makeFrontFacets must all
    // have run.
    shownRun_ = std::make_unique<RunController>(
        RunController::Parts{.lookup = runnerParts_.lookup,
                             .resuming = runnerParts_.resuming,
                             .views = runnerParts_.views,
                             .reports = runnerParts_.reports,
                             .elsewhere = runnerParts_.elsewhere,
                             .computers = context_.machines},
        RunController::Facets{
            .tabs = *tabs_, .front = *front_, .resuming = *resuming_, .restarts = *restarts_,
            .machines = *machines_});
}

// Destroying a unique_ptr needs the complete type it points to, and the headers included here
// supply those types. Members go in the reverse of their declaration, so a facet is destroyed
// before the ones it holds references to.
AppModel::~AppModel() = default;

// The window reads its previews from the transcripts it was given.
void AppModel::readPreviews() {
    const core::TranscriptReader *reader = context_.transcripts;
    // With no reader the preview's load function is left as the preview was made with it.
    if (!reader)
        return;
    // The load function and the read it starts carry this guarded pointer, which turns null if the
    // preview is destroyed, where a plain pointer would dangle.
    QPointer<WindowPreview> preview(preview_.get());
    const PreviewReading::Services services{.background = context_.background,
                                            .sleeper = context_.sleeper,
                                            .machines = context_.machines,
                                            .clock = context_.clock};
    PreviewSource source = PreviewSource::of(*reader);
    // Services and source are captured by value because both are locals of this function, which
    // has returned by the time a preview is loaded.
    preview_->load = [preview, services, source](SessionSummary session, Token token) {
        return PreviewReading::read(preview, services, source, std::move(session),
                                    std::move(token));
    };
}

// Facets made early hear from facets made after them through hooks, set before anything runs.
void AppModel::wireLaterFacets() {
    // Plain this is enough for these hooks, since the facets that keep them are owned by this
    // model and go with it. Hooks kept by a service shared between windows, as in
    // wireOpenSessions, hold a QPointer instead.
    opening_->saveState = [this] { saveWindowState(); };
    rows_->followThreads = [this](const std::vector<SessionSummary> &rows) {
        threads_->followThreads(rows);
    };
    rows_->foldThreads = [this] { threads_->foldThreads(); };
    terminalLinks_->openLocalLink = [this](const std::string &text,
                                           std::optional<std::filesystem::path> folder) {
        return frontFiles_->openTerminalLink(text, std::move(folder));
    };
    terminalLinks_->openFound = [this](const FileLocation &root, const std::string &suffix,
                                       const core::FileLink &link,
                                       const std::vector<std::string> &paths) {
        frontFiles_->openFound(root, suffix, link, paths);
    };
    layout_->saveState = [this] { saveWindowState(); };
    // The folds are made from the tiers: a new split reaches them, and the welcome.
    tiers_->onSettled = [this] {
        // The row of the front session is uncovered first and the welcome's folders are opened
        // after that, on the new split. With no session in front, an empty optional is passed.
        folds_->uncoverInList(tabs_->openSession());
        welcomePane_->openNewestFoldersForWelcome();
    };
    // The change goes through the model's own setFilter so that the layout marks the filter as
    // touched. Calling the browser directly would let a restore that is still under way put the
    // saved filter over it.
    machines_->setFilter = [this](SessionFilter filter) { setFilter(std::move(filter)); };
    shellActions_->closeTab = [this](const SessionSummary &session) {
        tabClosing_->close(session);
    };
    shellActions_->listForShell = [this](const SessionSummary &session) {
        closing_->listForShell(session);
    };
    // A close that can't reach a shell, or a tab that can't close or stop now, is refused with
    // the file workspace's beep: the window's one way to sound the system alert.
    WorkspaceFiles *files = files_.get();
    // The workspace is both the connection's context and the captured pointer. Qt drops the
    // connection when the context object is destroyed, so the lambda doesn't run with a dangling
    // pointer.
    QObject::connect(shellActions_.get(), &ShellActions::beeped, files, [files] { files->ring(); });
    QObject::connect(tabClosing_.get(), &TabClosing::beeped, files, [files] { files->ring(); });
}

// The registry is set after construction, and may change: the facets ask for it each time. What
// they ask of another window goes through its model here, so that no facet knows the model.
void AppModel::wirePeers() {
    // The answer is null when there is no registry or when no window shows the session, so callers
    // have to check it. The lookup passes the key alone and doesn't say which window asks, so
    // nothing here rules out this window's own tabs as the answer.
    auto tabsShowing = [this](const SessionKey &key) -> WindowTabs * {
        WindowPeers *registry = windows();
        AppModel *model = registry ? registry->modelShowing(key) : nullptr;
        return model ? &model->tabs() : nullptr;
    };
    opening_->openingShowing = [this](const SessionKey &key) -> TabOpening * {
        WindowPeers *registry = windows();
        AppModel *model = registry ? registry->modelShowing(key) : nullptr;
        return model ? &model->opening() : nullptr;
    };
    // Rows and closing get copies of the same lambda, so both look for another window's tabs by
    // the same rule.
    rows_->tabsShowing = tabsShowing;
    closing_->tabsShowing = tabsShowing;
    saving_->applicationTerminating = [this] {
        const WindowPeers *registry = windows();
        // A window without a registry counts as not terminating.
        return registry && registry->isTerminating();
    };
    runningTabs_->shownInAnyWindow = [this](const SessionKey &session) {
        WindowPeers *registry = windows();
        if (!registry)
            return false;
        // Goes through the models in the registry's order, skips null entries and stops at the
        // first whose running tabs show the session. With no registry the answer is false before
        // any tabs are looked at.
        for (AppModel *model : registry->modelsInOrder())
            if (model && model->runningTabs().isShowing(session))
                return true;
        return false;
    };
}

// A window shown again after its stop follows the removals anew (see start).
void AppModel::followMachines() {
    // The constructor calls this and so does start, so both follow calls have to accept being
    // repeated. stopWindow holds the two calls that undo them.
    machines_->followMachineRemovals();
    if (context_.machines)
        files_->root().followMachines(*context_.machines);
}

void AppModel::wireClosing() {
    // Both keys are passed on unchanged. They are of the same type, so swapping them would compile
    // and put away or drop the wrong one.
    closing_->putAway = [this](const SessionKey &tab, const SessionKey &releasing) {
        tabClosing_->putAway(tab, releasing);
    };
    closing_->drop = [this](const SessionKey &tab, const SessionKey &releasing) {
        tabClosing_->drop(tab, releasing);
    };
    // Opening a listed session (double click, Return) resumes it through the resume steps.
    opening_->resume = [this](const SessionSummary &session,
                              std::optional<std::filesystem::path> folder) {
        resuming_->resume(session, std::move(folder));
    };
}

// The primary window saves when the shared open list or the text size changes.
void AppModel::wireOpenSessions() {
    OpenSessions *open = context_.openSessions;
    // Whether this is the primary window is asked once, while the model is built. onChange is a
    // single function, not a list of listeners, and an assignment replaces what it held. Other
    // windows therefore leave it alone, and the primary one passes the news to them through
    // frontsFollowTheirTabs.
    if (open && isPrimary()) {
        QPointer<AppModel> self(this);
        open->onChange = [self] {
            // The open list belongs to the context, not to this window, and may still call after
            // the model is gone.
            if (!self)
                return;
            self->saveWindowState();
            self->frontsFollowTheirTabs();
        };
    }
    // The primary window's state keeps the text size of the editors and terminals.
    if (context_.fileServices && isPrimary())
        context_.fileServices->onTextSizeChange = [self = QPointer<AppModel>(this)] {
            // Same guard as above: the file services come from the context and can outlive this
            // model.
            if (self)
                self->saveWindowState();
        };
}

void AppModel::followFront() {
    frontFiles_->trackFrontMachine();
    tiers_->followListIntoView();
}

// What one facet asks of another made after it.
void AppModel::wireQueries() {
    // The layout asks the shell pane whether it shows.
    layout_->frontShellsShowing = [this] { return shellActions_->showsShells(); };
    // Bulk actions take the selection in the order the list draws it.
    flags_->drawnSessions = [this] { return folds_->drawnSessions(); };
    // The overview gives way to a welcome pane that is due.
    overview_->showsWelcomePane = [this] {
        // Any pane other than none counts as due.
        return welcomePane_->welcomePane() != WelcomePane::Pane::none;
    };
    // Both facets are the window's own: they go together.
    rows_->listRunningSessionsHook = [this] { runningTabs_->listRunningSessions(); };
    // Opening doesn't know the folds. This tells them that the session was opened from the
    // switcher, which they take as a place of its own among the ways to open.
    opening_->noteSwitcherOpen = [self = QPointer<AppModel>(this)](const SessionSummary &session) {
        if (self)
            self->folds_->noteOpen(session, EarlierFolds::OpenPlace::switcher);
    };
}

// The common way to ask for a save: opening, layout, filter changes, the open list and the text
// size all come through here.
void AppModel::saveWindowState() {
    saving_->saveWindowState();
}

namespace {
// Builds the filters of this model so that they differ just in what the caller names. The
// constructor takes several flags in a row, and swapping two of them would compile without a word.
// For example, the archived probe's call gives members false, archived true, archivedOnly true and
// a limit of 1, over all providers and sorted by creation.
SessionFilter listFilter(bool members, bool archived, bool archivedOnly, std::optional<int> limit) {
    std::set<ProviderID> every(allProviderIDs.begin(), allProviderIDs.end());
    return SessionFilter(std::move(every), std::nullopt, std::nullopt, false, members, archived,
                         archivedOnly, false, SessionFilter::Sort::created, true, limit);
}
} // namespace

// The sidebar's own list: neither project members nor archived sessions, and no limit.
// pinnedTabsFilter starts from this one, so a change here reaches the restored tabs too.
SessionFilter AppModel::browserFilter() {
    return listFilter(false, false, false, std::nullopt);
}
// Takes in project members and archived sessions alike, with no limit.
SessionFilter AppModel::projectMembersFilter() {
    return listFilter(true, true, false, std::nullopt);
}
// One row at most, since a single archived session is enough to show that there are some. Raising
// the limit would load rows that this question doesn't need.
SessionFilter AppModel::archivedProbeFilter() {
    return listFilter(false, true, true, 1);
}
// The browser's filter narrowed to pinned sessions but widened to unlisted ones, so a pinned tab
// that the list doesn't show is still found. It serves the restoring of tabs in wireSaving.
SessionFilter AppModel::pinnedTabsFilter() {
    SessionFilter filter = browserFilter();
    filter.includeUnlisted = true;
    filter.pinnedOnly = true;
    return filter;
}

void AppModel::seedPinnedTabs(std::vector<SessionSummary> pinned) {
    runningTabs_->seedPinnedTabs(std::move(pinned));
}

// Followers run in the order they were added and stay for the life of the model, as nothing here
// takes one out. A callback that uses an object with a shorter life must guard it itself, as
// followFrontGit does. It is given the earlier front and can read the new one from the tabs.
void AppModel::addFrontFollower(
    std::function<void(const std::optional<SessionSummary> &before)> assigned) {
    frontFollowers_.push_back(std::move(assigned));
}

// Kept and run in the same way as the front followers, once for each delivery of rows, after the
// row marks and the tiers have taken them in.
void AppModel::addRowsFollower(std::function<void(const std::vector<SessionSummary> &)> follow) {
    rowsFollowers_.push_back(std::move(follow));
}

void AppModel::rowsDelivered(const std::vector<SessionSummary> &rows) {
    // A follower may end up destroying this model. The guard is a local, so it can still be read
    // after that, when the members can't.
    QPointer<AppModel> self(this);
    // The rows are reconciled before the tiers and the followers hear of them, so those find tabs
    // and marks that match this delivery. The index comes from the browser and belongs to the same
    // rows.
    rows_->reconcile(rows, browser_->rowIndex());
    tiers_->tiersSawRows();
    for (const auto &follow : rowsFollowers_) {
        follow(rows);
        // Returning at once matters: going round the loop again would read rowsFollowers_ from a
        // destroyed object, and so would reading the artifacts below.
        if (!self)
            return;
    }
    artifacts_->readFrontArtifacts();
}

// Lets the front of each open window follow its tab, since the shared open list tells the primary
// window alone about a change. Null entries in the registry are skipped.
void AppModel::frontsFollowTheirTabs() {
    std::vector<AppModel *> models;
    if (windows_)
        models = windows_->modelsInOrder();
    // With no registry, or one that lists no window yet, this model still brings its own front up
    // to date.
    if (models.empty())
        models.push_back(this);
    for (AppModel *model : models)
        if (model)
            model->front_->frontFollowsItsTab();
}

// Runs for each openSessionChanged and works in two stages. The followers and the overview hear of
// every assignment, and the folds of any difference in the summary. The steps after the key check
// run just when another session has come to the front, or the last one has left it.
void AppModel::frontChanged(const std::optional<SessionSummary> &before) {
    // Followers may change the front again: work on copies.
    const std::optional<SessionSummary> now = tabs_->openSession();
    // Followers go before the rest, which puts git and then the file panel ahead of the folds, the
    // open list and the artifacts.
    for (const auto &follow : frontFollowers_)
        follow(before);
    overview_->frontAssigned();
    // Whatever put a session in front, its row shows: a fold that hides it opens.
    if (!(before == now))
        folds_->uncoverInList(now);
    auto keyOf = [](const std::optional<SessionSummary> &session) {
        return session ? std::optional<SessionKey>(session->key()) : std::nullopt;
    };
    // A changed summary of the same session stops here. If the front is renamed, before and now
    // differ and its row is uncovered, but both keys are equal, so the open list isn't told,
    // nothing is marked read and nothing is released.
    if (keyOf(before) == keyOf(now))
        return;
    // Either key may be empty. Opening the first session passes an empty one for the session left,
    // and closing the last passes an empty one for the session shown.
    if (OpenSessions *open = context_.openSessions)
        open->show(keyOf(now), keyOf(before), windowID_);
    artifacts_->readFrontArtifacts();
    if (now && context_.runner)
        context_.runner->reports().markRead(*now);
    // The session that has left the front is let go if it has ended. One that the tabs name as
    // being handed over is spared, because letting it go here would take it away in the middle of
    // the move.
    if (before && before->key() != tabs_->handingOver())
        rows_->releaseIfEnded(before->key());
}

// Git follows the front session before anything else sees its change, the file panel right
// after it.
void AppModel::followFrontGit() {
    // Followers run in the order they are added, so these two calls are what puts git ahead of the
    // files. Both capture guarded pointers, as the callbacks are kept in a list and don't own the
    // facets.
    QPointer<FrontGit> git(frontGit_.get());
    addFrontFollower([git](const std::optional<SessionSummary> &before) {
        if (git)
            git->followGit(before);
    });
    QPointer<FrontFiles> files(frontFiles_.get());
    addFrontFollower([files](const std::optional<SessionSummary> &) {
        if (files)
            files->followFiles();
    });
    frontGit_->trackFrontActivity();
}

void AppModel::wireSaving() {
    QPointer<AppModel> self(this);
    // The rows are taken in before the waiting lists start. Later deliveries call
    // startListsAfterBrowser too, which then finds its flag cleared and does nothing.
    browser_->onRows = [self](const std::vector<SessionSummary> &rows) {
        if (!self)
            return;
        self->rowsDelivered(rows);
        self->startListsAfterBrowser();
    };
    // A failed read also lets the other lists go. Otherwise a browser that fails before its first
    // rows would leave the project members and the archived probe unstarted.
    connect(browser_.get(), &SessionBrowserModel::failureChanged, this,
            [this] { startListsAfterBrowser(); });
    browser_->onFilterChange = [self] {
        if (!self)
            return;
        // The tiers are told to settle on the next rows, because the ones they hold were read with
        // the old filter.
        self->tiers_->settleOnNextRows();
        self->saveWindowState();
    };
    // Adds the current filter to each state that is saved. applyElsewhere below is its counterpart
    // when a state is restored.
    saving_->addContributor([self](WindowState &state) {
        if (self)
            state.filters = WindowState::Filters(self->browser_->filter());
    });
    // The restoring goes through a static function that is given the guarded pointer, so the
    // coroutine doesn't depend on a this that may be gone when it runs.
    saving_->restoreFront = [self](std::optional<std::string> saved) -> QCoro::Task<> {
        return restoreFrontOf(self, std::move(saved));
    };
    // A window opened for one session with nothing saved opens it as a user's open by key,
    // sidebar folded.
    QPointer<TabNavigation> navigation(navigation_.get());
    saving_->openCollapsing = [navigation](SessionKey key) {
        if (navigation)
            navigation->open(key, true);
    };
    QPointer<RunningTabs> running(runningTabs_.get());
    // The running tabs are passed as a guarded pointer and the state is moved in by value, because
    // the restoring can last beyond this call. The filter is made fresh for each restore.
    saving_->restoreTabs = [running](WindowState state) -> QCoro::Task<> {
        return RunningTabs::restoreTabs(running, std::move(state), pinnedTabsFilter());
    };
    saving_->isAwaitingMachine = [self](const SessionKey &key) {
        // Once the model is gone the answer is that no machine is awaited.
        return self && self->foreignViews_->awaitingMachine().contains(key);
    };
    // Applies the parts of a saved state that belong to neither tabs nor front. Restoring runs
    // detached from start, so a person may have changed something before it gets here, and what
    // they touched wins over the saved value.
    saving_->applyElsewhere = [self](const WindowState &state) {
        if (!self)
            return;
        // For example, if the text size was changed while the state was still being read,
        // fontSizeTouched is true and the saved size is passed over. The files and the filter are
        // still looked at.
        if (state.terminalFontSize && !self->layout_->fontSizeTouched())
            self->front_->setTerminalFontSize(*state.terminalFontSize);
        self->frontFiles_->restoreFiles(state);
        if (!state.filters || self->layout_->filterTouched())
            return;
        // The saved filter is laid over the current one. It goes straight to the browser and not
        // through AppModel::setFilter, so a restored filter doesn't count as one that a person
        // touched.
        self->browser_->setFilter(state.filters->applied(self->browser_->filter()));
    };
}

// Every assignment of the front is announced once, and its followers run in the order of these
// connections: the window's own steps first, the save last, so that the state it takes holds
// what the files made of the new front.
void AppModel::wireFrontFollowers() {
    WindowTabs *tabs = tabs_.get();
    // This connection is made first, and direct Qt connections run in the order they were made.
    // The preview, the front facet and the save therefore see the tabs after frontChanged and its
    // followers are done.
    connect(tabs, &WindowTabs::openSessionChanged, this, [this] {
        // A follower may assign the front again: keep the one before this assignment.
        const std::optional<SessionSummary> before = tabs_->previousOpenSession();
        frontChanged(before);
    });
    connect(tabs, &WindowTabs::openSessionChanged, preview_.get(), &WindowPreview::followFront);
    connect(tabs, &WindowTabs::openSessionChanged, front_.get(), &FrontSession::noteOpenedFront);
    connect(tabs, &WindowTabs::openSessionChanged, saving_.get(), &WindowSaving::followFront);
}

// The way in for a filter chosen in this window. Marking it as touched first means a restore that
// comes later leaves it alone.
void AppModel::setFilter(SessionFilter filter) {
    layout_->markFilterTouched();
    browser_->setFilter(std::move(filter));
}

// Static, with its arguments by value, because a coroutine may go on after its caller has
// returned, and references to the caller's locals would dangle. The model is checked at the start
// and isn't used again once the await has suspended.
QCoro::Task<> AppModel::restoreFrontOf(QPointer<AppModel> model, std::optional<std::string> saved) {
    if (!model)
        co_return;
    std::vector<SessionSummary> noTabs; // another window restores no tabs
    co_await model->opening_->restoreFront(std::move(saved), std::move(noTabs));
}

// Can follow a stop as well as the construction, so it takes up again what stop let go: the
// removals, the browser and git.
void AppModel::start() {
    followMachines();
    browser_->start();
    // Set at each start, so that after a stop the two other lists wait for the browser once more.
    listsAfterBrowser_ = true;
    tiers_->whenIndexSettles();
    if (context_.runner)
        context_.runner->start();
    // Git otherwise follows a change of the front. Starting may bring no change, so the present
    // front is handed over here.
    frontGit_->followGit(tabs_->openSession());
    // Both tasks run on their own and start returns before they are done. The window can be used
    // in the meantime, which is why applyElsewhere looks at the touched marks.
    detach(saving_->restore(), "restoring a window");
    detach(welcomePane_->decideWelcome(), "deciding the welcome");
}

// The window's other lists wait for the one a person waits for: read at the same moment, each
// loads the same pages into a connection of its own and all of them take longer.
void AppModel::startListsAfterBrowser() {
    if (!listsAfterBrowser_)
        return;
    // Cleared before the lists start, so that this happens once for each start of the window. If
    // the browser delivers three times, the first delivery starts both lists and the other two
    // return above. A call that comes in while they start returns as well.
    listsAfterBrowser_ = false;
    projectMembers_->start();
    archivedProbe_->start();
}

void AppModel::stop() {
    // Cleared first, so that a delivery or failure that still arrives from the browser can't start
    // the two lists again in a stopped window.
    listsAfterBrowser_ = false;
    browser_->stop();
    projectMembers_->stop();
    archivedProbe_->stop();
    frontGit_->stopFollowingGit();
    stopWindow();
}

// Takes down what belongs to the window itself, apart from the lists and git, which stop has ended
// before calling it.
void AppModel::stopWindow() {
    // The switcher's searches would otherwise write into a window that is going away.
    if (tabs_->switcherVisible())
        tabs_->hideSwitcher();
    machines_->stopFollowingMachineRemovals();
    files_->root().stopFollowingMachines();
    // A window closed for good has its saved state thrown away, so it isn't brought back. Any
    // other stop writes out what is still waiting to be saved, as that state will be wanted again.
    if (saving_->closingForGood())
        saving_->discardWindowState();
    else
        saving_->flushWindowState();
    // Ended sessions are released while the open list still counts this window. The list hears of
    // the closing last.
    rows_->releaseEndedSessions();
    if (context_.openSessions)
        context_.openSessions->windowClosed(windowID_);
}

// Completes when the saving facet has finished, so whoever quits can wait for the state to be
// written.
QCoro::Task<> AppModel::saveForQuit() {
    co_await saving_->saveForQuit();
}

// Derives the whole menu state afresh from the facets and changes none of them. Since
// trackMenuState runs it inside a tracking scope, what is read here decides what brings the menus
// up to date.
MenuState AppModel::makeMenuState() const {
    MenuState state;
    SessionRunner *runner = context_.runner;
    const std::optional<SessionSummary> &open = tabs_->openSession();
    state.hasRunner = runner != nullptr;
    state.sidebarVisible = layout_->sidebarVisible();
    state.openSession = open;
    state.openSessionIsLive = front_->openSessionIsLive();
    state.canRestartOpenSession = restarts_->canRestartOpenSession();
    // These two questions need a session to ask about. With none in front, the fields keep the
    // values a new MenuState has.
    if (open) {
        state.canCopyAttachCommand = front_->attachCommand(*open).has_value();
        state.canStopOpenSession = tabClosing_->canStop(*open);
    }
    state.shells.canOpen = shellActions_->canOpenShell();
    state.gridTargetCount = static_cast<int>(selection_->gridTargetsForMenu().size());
    // Without a runner this is false, and the survey isn't asked. The same test guards
    // state.shells.showing below.
    state.hasSessionWaitingForPerson = runner && runner->survey().hasSessionWaitingForPerson();
    state.shells.canToggle = shellActions_->canToggleShells();
    state.shells.showing = runner && shellActions_->showsShells();
    state.shells.placement = layout_->shellPlacement();
    // Inside this block, open is the shared list of open sessions and hides the front session of
    // the same name above. The names keep the list's order.
    if (const OpenSessions *open = context_.openSessions) {
        for (const SessionSummary &session : open->sessions())
            state.recentNames.push_back(session.displayName());
    }
    state.overview.canShow = overview_->canShowOverview();
    state.overview.showing = overview_->isShowingOverview();
    state.overview.asked = overview_->overviewAsked();
    state.overview.canGoBack = overview_->overviewReturnTarget().has_value();
    state.overview.canLeave = overview_->canLeaveOverview();
    // The contributors come last, so they find the model's own answers already filled in.
    menuContributors_.fill(state);
    return state;
}

// Builds the menu state under tracking and, when something it read changes, runs itself again
// through the second callback. That builds the state anew and also tracks anew, so facets read for
// the first time in a later round are followed too. It needs the facets that makeMenuState reads,
// so it comes after the make steps.
void AppModel::trackMenuState() {
    // The tracking scope is guarded by this model, so it ends with the window.
    Tracking::run([this] { assign(menuState_, makeMenuState(), &AppModel::menuStateChanged); },
                  [this] { trackMenuState(); }, this);
    // Being part of this method, the placing of the shortcut is repeated with each rebuild of the
    // menu state. It stands outside the tracked function, so what it reads isn't followed by that
    // scope.
    frontFiles_->placeCloseShortcut();
}

} // namespace corvane::ui
