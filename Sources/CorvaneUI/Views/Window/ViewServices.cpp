#include "CorvaneUI/Views/Window/ViewServices.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

namespace corvane::ui::ViewServices {

namespace {

// The parts a row's run is read from; none without a runner.
SessionListBinding::Runs runsOf(const RunnerParts &parts) {
    return {.lookup = parts.lookup, .reports = parts.reports, .elsewhere = parts.elsewhere};
}

} // namespace

WelcomeView::Services welcome(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.machines = context.machines,
            .openLink = context.openLink,
            .showSettings = context.showSettings};
}

LocateFolderSheet::Services locateFolder(const AppModel &app) {
    const WindowContext &context = app.context();
    return {
        .machines = context.machines, .background = context.background, .sleeper = context.sleeper};
}

OverviewBinding::Services overview(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.clock = context.clock, .openSessions = context.openSessions};
}

ThemeMenu::Services themeMenu(const AppModel &app) {
    const WindowContext &context = app.context();
    const RunnerParts &parts = app.runnerParts();
    return {.views = parts.views,
            .lookup = parts.lookup,
            .projects = context.userProjects,
            .showSettings = context.showSettings};
}

ProjectMenus::Services projectMenus(const AppModel &app) {
    return {.startsSessions = app.context().runner != nullptr, .themes = themeMenu(app)};
}

SessionListBinding::Services sessionList(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.clock = context.clock,
            .runs = runsOf(app.runnerParts()),
            .machines = context.machines,
            .indexStatus = context.indexStatus,
            .welcome = context.welcome};
}

SessionActionsMenu::Services sessionMenu(const AppModel &app) {
    const WindowContext &context = app.context();
    const RunnerParts &parts = app.runnerParts();
    return {.copyText = context.copyText,
            .machines = context.machines,
            .lookup = parts.lookup,
            .resuming = parts.resuming,
            .stopping = parts.stopping,
            .projects = context.userProjects,
            .themes = themeMenu(app)};
}

OpenSessionMenu::Services openSessionMenu(const AppModel &app) {
    return {.openSessions = app.context().openSessions, .session = sessionMenu(app)};
}

SessionSwitcherView::Services switcher(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.clock = context.clock,
            .runs = runsOf(app.runnerParts()),
            .startsSessions = context.runner != nullptr,
            .machines = context.machines};
}

NewSessionSheet::Services newSession(const AppModel &app) {
    const WindowContext &context = app.context();
    return {.machines = context.machines,
            .background = context.background,
            .sleeper = context.sleeper,
            .model = {.machines = context.machines,
                      .installations = app.runnerParts().installations,
                      .userProjects = context.userProjects,
                      .background = context.background}};
}

} // namespace corvane::ui::ViewServices
