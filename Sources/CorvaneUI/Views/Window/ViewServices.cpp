/*
 * Fills the small bundles that views take with parts of the AppModel, its WindowContext and its
 * RunnerParts. Larger bundles are composed from smaller ones: themeMenu feeds projectMenus and
 * sessionMenu, sessionMenu feeds openSessionMenu and compactSessionRow, and openSessionMenu feeds
 * openSessions. Bundles are built anew at each call, while the undo manager is made once and found
 * again as a child of the model. Callbacks reach the model later: some hold a QPointer and do
 * nothing once the model is gone, others hold a plain reference and need the model to outlive
 * them.
 */
#include "CorvaneUI/Views/Window/ViewServices.h"

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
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
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QPointer>

namespace corvane::ui::ViewServices {

UndoManager *undoManager(AppModel &app) {
    // Only direct children are searched, so an UndoManager held deeper in the model's object tree
    // is not taken for the window's own.
    if (auto *existing = app.findChild<UndoManager *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The model becomes its parent, which deletes it together with the model and lets the next
    // call find it above, so no pointer has to be kept.
    return new UndoManager(&app);
}

namespace {

// The parts a row's run is read from; none without a runner.
SessionListBinding::Runs runsOf(const RunnerParts &parts) {
    // The session list and the switcher both take their runs from here, so their rows read the
    // same three runner parts.
    return {.lookup = parts.lookup, .reports = parts.reports, .elsewhere = parts.elsewhere};
}

} // namespace

WelcomeView::Services welcome(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.machines = context.machines,
            .openLink = context.openLink,
            .showSettings = context.showSettings};
}

WelcomeView::Facets welcomeFacets(AppModel &app) {
    // The showNewSession callback holds a plain reference to the model and asks for the entry only
    // when it is called, so whoever keeps the callback must not call it after the model is
    // destroyed.
    return {.layout = app.layout(),
            .welcomePane = app.welcomePane(),
            .resuming = app.resuming(),
            .showNewSession = [&app] { app.newSessionEntry().show(); },
            .tabs = app.tabs(),
            .overview = app.overview()};
}

LocateFolderSheet::Services locateFolder(const AppModel &app) {
    const WindowContext &context = app.context();
    return {
        .machines = context.machines, .background = context.background, .sleeper = context.sleeper};
}

LocateFolderSheet::Facets locateFolderFacets(AppModel &app) {
    // These machines are the window model's, while locateFolder fills a field of the same name
    // from the context.
    return {.machines = app.machines(), .questions = app.questions()};
}

RenameSessionSheet::Facets renameSheet(AppModel &app) {
    return {.edits = app.edits(), .questions = app.questions()};
}

OverviewBinding::Services overview(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.clock = context.clock, .openSessions = context.openSessions};
}

OverviewBinding::Facets overviewFacets(AppModel &app) {
    return {.layout = app.layout(), .overview = app.overview()};
}

OverviewBinding::WindowActions overviewActions(AppModel &app) {
    // A QPointer turns null when the model is destroyed, so the callbacks below can be kept longer
    // than the model and still be called.
    QPointer<AppModel> model(&app);
    return {.cards =
                [model] {
                    // A model that is gone reads as an overview without cards.
                    return model ? WindowOverviewCards::cards(*model) : std::vector<OverviewCard>();
                },
            .open =
                [model](const SessionSummary &session) {
                    if (model)
                        WindowOverviewCards::openFromOverview(*model, session);
                },
            .read =
                [model](bool reading) {
                    if (!model)
                        return;
                    // One flag drives both ends: true goes to start and false to stop. Once the
                    // model is gone neither is called, not even the stop.
                    if (reading)
                        WindowOverviewCards::start(*model);
                    else
                        WindowOverviewCards::stop(*model);
                }};
}

PhoneNoticeBar::Window phoneNotice(AppModel &app) {
    QPointer<AppModel> model(&app);
    // Once the model is gone the two questions answer false and the text answers nullopt, so a bar
    // that is still there reads that nothing is owed.
    return {.questionWaits = [model] { return model && model->phoneQuestionWaits(); },
            .showsNotice = [model] { return model && model->showsPhoneNotice(); },
            .noticeText = [model] { return model ? model->phoneNoticeText() : std::nullopt; },
            .dismissNotice =
                [model] {
                    if (model)
                        model->dismissPhoneNotice();
                },
            .openSettings =
                [model, showSettings = app.context().showSettings] {
                    // The function was copied from the context when the bar's parts were made, so
                    // a later change in the context is not seen here. It may be empty and is
                    // tested before the call; the model is tested only to keep the callback silent
                    // once the window's model is gone.
                    if (model && showSettings)
                        showSettings("phone");
                }};
}

ThemeMenu::Services themeMenu(const AppModel &app) {
    const WindowContext &context = app.context();
    const RunnerParts &parts = app.runnerParts();
    // Project menus and session menus both embed this bundle, so their Theme submenus work on the
    // same parts.
    return {.views = parts.views,
            .lookup = parts.lookup,
            .projects = context.userProjects,
            .showSettings = context.showSettings};
}

ProjectMenus::Services projectMenus(const AppModel &app) {
    // A null runner means that no session can be started. Only that answer is handed on, as it
    // stands at this call, and not the runner itself.
    return {.startsSessions = app.context().runner != nullptr, .themes = themeMenu(app)};
}

ProjectsSectionView::Facets projectsSection(AppModel &app,
                                            ProjectsSectionView::SessionRow sessionRow) {
    // The menu services are built once here and copied into the callback, so whether sessions can
    // start is fixed from this call on. The operations are held by reference and must outlive the
    // callback.
    return {.projects = app.projects(),
            .operations = app.projectOperations(),
            .sessionRow = std::move(sessionRow),
            .projectMenu = [menus = projectMenus(app), &operations = app.projectOperations()](
                               const UserProject &project, UndoManager *undo) {
                // The undo manager comes from the caller at each use, so the callback is not tied
                // to one.
                return ProjectMenus::projectActions(menus, operations, project, undo);
            }};
}

ProjectsSidebar::Services projectsSidebar(AppModel &app,
                                          ProjectsSectionView::SessionRow sessionRow) {
    // The row maker is moved on, so it must not be used again in this function. The section's
    // startsSessions is taken from projectMenus, which keeps the section and its menus on the same
    // runner test. This call may be the one that creates the window's undo manager.
    return {.section = projectsSection(app, std::move(sessionRow)),
            .sectionServices = {.projects = app.context().userProjects,
                                .startsSessions = projectMenus(app).startsSessions},
            .changes = app.projectChanges(),
            .undo = undoManager(app)};
}

SessionListBinding::Services sessionList(const AppModel &app) {
    const WindowContext &context = app.context();
    // Everything here comes from the context and the runner's parts; no facet of the window model
    // is handed over.
    return {.clock = context.clock,
            .runs = runsOf(app.runnerParts()),
            .machines = context.machines,
            .indexStatus = context.indexStatus,
            .welcome = context.welcome};
}

namespace {

// The menu's other windows, through the registry that holds this one when it asks.
SessionActionsMenu::Peers peersOf(AppModel &app) {
    // A window without a registry answers false here and nullopt below. Both callbacks hold the
    // model by plain reference, so they must not be called after it is destroyed.
    return {.isRegistered = [&app] { return app.windows() != nullptr; },
            .takeKeyboard = [&app](const SessionKey &key) -> std::optional<WindowID> {
                // Only another window counts. When this is window A and the registry finds the
                // session in window B, B takes the keyboard and its ID is returned; when the
                // registry finds it in A, or in no window, nothing is moved and the answer is
                // nullopt.
                if (WindowPeers *windows = app.windows())
                    if (AppModel *other = windows->modelShowing(key);
                        other && other->windowID() != app.windowID()) {
                        // Asked before the ID is returned, so a caller that gets an ID knows that
                        // window has already been told to take the keyboard.
                        other->opening().takeKeyboard(key);
                        return other->windowID();
                    }
                return std::nullopt;
            }};
}

} // namespace

SessionActionsMenu::Services sessionMenu(AppModel &app) {
    const WindowContext &context = app.context();
    const RunnerParts &parts = app.runnerParts();
    // The names resuming and machines occur twice: the outer ones come from the runner's parts and
    // the context, those under window from the window model. The window's facets go in as plain
    // pointers to what the model hands out, so they must not be used after the model is gone.
    return {.copyText = context.copyText,
            .machines = context.machines,
            .lookup = parts.lookup,
            .resuming = parts.resuming,
            .stopping = parts.stopping,
            .projects = context.userProjects,
            .themes = themeMenu(app),
            .window = {.tabs = &app.tabs(),
                       .flags = &app.flags(),
                       .restarts = &app.restarts(),
                       .front = &app.front(),
                       .projectOperations = &app.projectOperations(),
                       .archiving = &app.archiving(),
                       .tabClosing = &app.tabClosing(),
                       .shellActions = &app.shellActions(),
                       .questions = &app.questions(),
                       .edits = &app.edits(),
                       .resuming = &app.resuming(),
                       .machines = &app.machines(),
                       .browser = &app.browser()},
            .peers = peersOf(app)};
}

OpenSessionMenu::Services openSessionMenu(AppModel &app) {
    // The session menu's bundle is embedded whole, so a part added in sessionMenu reaches this
    // menu as well.
    return {.selection = &app.selection(),
            .openSessions = app.context().openSessions,
            .session = sessionMenu(app)};
}

SessionTexts::Sources sessionTexts(const AppModel &app) {
    const WindowContext &context = app.context();
    const RunnerParts &parts = app.runnerParts();
    // A wider set than runsOf gives: hosting, stopping, shells and views come on top of lookup,
    // reports and elsewhere.
    const SessionTexts::RunParts runs{.lookup = parts.lookup,
                                      .hosting = parts.hosting,
                                      .stopping = parts.stopping,
                                      .shells = parts.shells,
                                      .views = parts.views,
                                      .elsewhere = parts.elsewhere,
                                      .reports = parts.reports};
    // The window model's machines take the name machines here, so the context's go under
    // computers.
    return {.machines = app.machines(),
            .foreignViews = app.foreignViews(),
            .shells = app.shellActions(),
            .runs = runs,
            .computers = context.machines,
            .clock = context.clock,
            .openSessions = context.openSessions};
}

OpenSessionTab::Facets openSessionTab(AppModel &app) {
    // The texts' sources are the same as in compactSessionRow, so a session is described from the
    // same places in both views.
    return {.texts = sessionTexts(app),
            .tabs = app.tabs(),
            .selection = app.selection(),
            .tabClosing = app.tabClosing()};
}

OpenSessionsSection::Services openSessions(AppModel &app) {
    // Rows and menu are built separately, yet both lead to the same selection of the window.
    return {
        .rows = openSessionTab(app), .navigation = app.navigation(), .menu = openSessionMenu(app)};
}

CompactSessionRow::Facets compactSessionRow(AppModel &app) {
    return {.texts = sessionTexts(app),
            .tabs = app.tabs(),
            .opening = app.opening(),
            .navigation = app.navigation(),
            .menu = SessionActionsMenu::forWindow(sessionMenu(app))};
}

SessionSwitcherView::Services switcher(const AppModel &app) {
    const WindowContext &context = app.context();
    // The runner is tested in the same way as in projectMenus, so a change to what allows a
    // session to start has to be made in both places.
    return {.clock = context.clock,
            .runs = runsOf(app.runnerParts()),
            .startsSessions = context.runner != nullptr,
            .machines = context.machines};
}

SessionSwitcherView::Facets switcherFacets(AppModel &app) {
    return {.machines = app.machines(),
            .projects = app.projects(),
            .switcher = app.switcher(),
            .tabs = app.tabs(),
            .opening = app.opening(),
            .artifacts = app.artifacts()};
}

NewSessionSheet::Services newSession(const AppModel &app) {
    const WindowContext &context = app.context();
    // The machines and the background are given twice, to the sheet and to its model, so both work
    // through the same parts of the context. The sleeper goes to the sheet alone, the
    // installations and projects to the model alone.
    return {.machines = context.machines,
            .background = context.background,
            .sleeper = context.sleeper,
            .model = {.machines = context.machines,
                      .installations = app.runnerParts().installations,
                      .userProjects = context.userProjects,
                      .background = context.background}};
}

NewSessionModel::Facets newSessionFacets(AppModel &app) {
    // The entry comes from the same accessor that the welcome's showNewSession uses, so both act
    // on the window's entry.
    return {.flags = app.flags(), .starting = app.starting(), .newSession = app.newSessionEntry()};
}

} // namespace corvane::ui::ViewServices
