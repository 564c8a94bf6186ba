#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabSelection.h"

#include <QMenu>
#include <QPointer>

namespace corvane::ui::OpenSessionMenu {

namespace {

SessionActionsMenu::Options embedded(SessionActionsMenu::Options options) {
    options.honoursSelection = false;
    options.offersGrid = true;
    return options;
}

} // namespace

OpenSessionMenuFacts facts(const AppModel &app, const Services &services,
                           const SessionSummary &session,
                           const SessionActionsMenu::Options &options) {
    OpenSessionMenuFacts facts{session};
    facts.targets = app.selection().gridTargets(session);
    if (const OpenSessions *open = services.openSessions)
        facts.openSessions = open->sessions();
    const TabClosing *closing = &app.tabClosing();
    facts.canClose = [closing](const SessionSummary &s) { return closing->canClose(s); };
    facts.canOpenShell = app.shellActions().canOpenShell(session);
    facts.hasWindowRegistry = app.windows() != nullptr && options.openInGrid != nullptr;
    return facts;
}

std::vector<SessionMenuEntry> entries(const AppModel &app, const Services &services,
                                      const SessionSummary &session,
                                      const SessionActionsMenu::Options &options) {
    const SessionActionsMenu::Options inner = embedded(options);
    const OpenSessionMenuFacts shown = facts(app, services, session, inner);
    if (shown.targets.size() >= 2)
        return OpenSessionMenuPresentation::group(shown);
    return OpenSessionMenuPresentation::single(
        shown, SessionActionsMenu::entries(app, services.session, session, inner));
}

void fill(QMenu &menu, AppModel &app, const Services &services, const SessionSummary &session,
          SessionActionsMenu::Options options) {
    const SessionActionsMenu::Options inner = embedded(std::move(options));
    QPointer<AppModel> model(&app);
    SessionActionsMenu::draw(
        menu, entries(app, services, session, inner),
        [model, menus = services.session, inner](const SessionMenuEntry &entry) {
            if (model)
                SessionActionsMenu::run(*model, menus, entry, inner);
        },
        [&app, &services, inner](QMenu &parent, const SessionMenuEntry &entry) {
            SessionActionsMenu::addSubmenu(parent, app, services.session, entry, inner);
        });
}

SessionActionsMenu::ForWindow forWindow(AppModel &app, Services services) {
    return {.entries =
                [&app, services](const SessionSummary &session,
                                 const SessionActionsMenu::Options &options) {
                    return entries(app, services, session, options);
                },
            .fill =
                [&app, services](QMenu &menu, const SessionSummary &session,
                                 const SessionActionsMenu::Options &options) {
                    fill(menu, app, services, session, options);
                }};
}

} // namespace corvane::ui::OpenSessionMenu
