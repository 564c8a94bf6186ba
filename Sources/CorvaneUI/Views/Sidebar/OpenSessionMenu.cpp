/*
 * Connects the open-session menu to a window's live objects. facts() reads their state, entries()
 * combines it with the session's own menu, and fill() draws the result with handlers that act when
 * an entry is chosen. forWindow() wraps the last two in closures that hold their own copy of the
 * services.
 */
#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QMenu>
#include <QPointer>

namespace corvane::ui::OpenSessionMenu {

namespace {

// Overrides both settings whatever the window passed. Applying it twice changes nothing more,
// which matters because fill() embeds the options and entries() does so again.
SessionActionsMenu::Options embedded(SessionActionsMenu::Options options) {
    options.honoursSelection = false;
    options.offersGrid = true;
    return options;
}

} // namespace

OpenSessionMenuFacts facts(const Services &services, const SessionSummary &session,
                           const SessionActionsMenu::Options &options) {
    // The selection, the tab closing and the shell actions must be set; only the open list may be
    // null, which leaves no open sessions in the facts.
    const SessionActionsMenu::Services &menu = services.session;
    OpenSessionMenuFacts facts{session};
    facts.targets = services.selection->gridTargets(session);
    if (const OpenSessions *open = services.openSessions)
        facts.openSessions = open->sessions();
    const TabClosing *closing = menu.window.tabClosing;
    // The function keeps a bare pointer, so the facts must not outlive the window's TabClosing.
    facts.canClose = [closing](const SessionSummary &s) { return closing->canClose(s); };
    facts.canOpenShell = menu.window.shellActions->canOpenShell(session);
    // Needs a registry check that is set and answers true, and also a handler that can open the
    // grid.
    facts.hasWindowRegistry =
        menu.peers.isRegistered && menu.peers.isRegistered() && options.openInGrid != nullptr;
    return facts;
}

std::vector<SessionMenuEntry> entries(const Services &services, const SessionSummary &session,
                                      const SessionActionsMenu::Options &options) {
    const SessionActionsMenu::Options inner = embedded(options);
    return OpenSessionMenuPresentation::entries(
        facts(services, session, inner),
        SessionActionsMenu::entries(services.session, session, inner));
}

void fill(QMenu &menu, const Services &services, const SessionSummary &session,
          SessionActionsMenu::Options options) {
    const SessionActionsMenu::Options inner = embedded(std::move(options));
    // The facets go with their window, all at once.
    QPointer<WindowTabs> live(services.session.window.tabs);
    // The handlers copy the services and options because they run after this call has returned. A
    // chosen entry does nothing once the window's tabs are gone.
    SessionActionsMenu::draw(
        menu, entries(services, session, inner),
        [live, menus = services.session, inner](const SessionMenuEntry &entry) {
            if (live)
                SessionActionsMenu::run(menus, entry, inner);
        },
        [menus = services.session, inner](QMenu &parent, const SessionMenuEntry &entry) {
            SessionActionsMenu::addSubmenu(parent, menus, entry, inner);
        });
}

SessionActionsMenu::ForWindow forWindow(Services services) {
    return {
        .entries =
            [services](const SessionSummary &session, const SessionActionsMenu::Options &options) {
                return entries(services, session, options);
            },
        .fill =
            [services](QMenu &menu, const SessionSummary &session,
                       const SessionActionsMenu::Options &options) {
                fill(menu, services, session, options);
            }};
}

} // namespace corvane::ui::OpenSessionMenu
