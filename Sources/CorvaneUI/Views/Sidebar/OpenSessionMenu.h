#pragma once

#include "CorvaneUI/Views/Sidebar/OpenSessionMenuPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

class QMenu;

namespace corvane::ui {

class OpenSessions;
class TabSelection;

// The menu of one open session, on its row among the open sessions or on its tab: the tab
// commands and the session's own menu, or, on one of several selected tabs, grid, pin and close
// for all of them. Its choices run against the window's facets when chosen.
namespace OpenSessionMenu {

// What the menu reads: the tab selection whose sessions the grid, pin and close entries act on,
// the open list the tabs are closed in, and the session menu's parts (its facets among them:
// the closing of tabs, the shells and the window's peers serve this menu too).
struct Services {
    const TabSelection *selection = nullptr;
    const OpenSessions *openSessions = nullptr;
    SessionActionsMenu::Services session{};
};

OpenSessionMenuFacts facts(const Services &services, const SessionSummary &session,
                           const SessionActionsMenu::Options &options);
std::vector<SessionMenuEntry> entries(const Services &services, const SessionSummary &session,
                                      const SessionActionsMenu::Options &options);
// The menu's actions appended to `menu`. `options` come from the window; the embedded session
// menu acts on this session alone and offers the grid.
void fill(QMenu &menu, const Services &services, const SessionSummary &session,
          SessionActionsMenu::Options options);
// The menu of this window's open sessions, for views that open it without holding the window.
SessionActionsMenu::ForWindow forWindow(Services services);

} // namespace OpenSessionMenu
} // namespace corvane::ui
