#pragma once

#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Overview/OverviewBinding.h"
#include "CorvaneUI/Views/Projects/ProjectMenus.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"

namespace corvane::ui {

class AppModel;

// The pieces of a window's context that its views are given, picked out where the window makes
// them: a view reads only what it is handed, never the context itself.
namespace ViewServices {

// The computers, the links' opener and the settings window of the welcome.
WelcomeView::Services welcome(const AppModel &app);
// The computers, background and sleeper the locate sheet asks a computer through.
LocateFolderSheet::Services locateFolder(const AppModel &app);
// The clock and the open sessions of the overview's grid.
OverviewBinding::Services overview(const AppModel &app);
// The Theme submenu's parts: the runner's views and lookup, the projects and the settings
// window.
ThemeMenu::Services themeMenu(const AppModel &app);
// A project menu's parts: whether sessions can start, and the Theme submenu's.
ProjectMenus::Services projectMenus(const AppModel &app);
// The clock, the runner's parts of its rows, the computers, index status and welcome state
// of the session list.
SessionListBinding::Services sessionList(const AppModel &app);
// The clipboard, computers, the runner's lookup, resuming and stopping, the projects and the
// Theme submenu of a session's menu.
SessionActionsMenu::Services sessionMenu(const AppModel &app);
// The open list and the session menu's parts of an open session's menu.
OpenSessionMenu::Services openSessionMenu(const AppModel &app);
// The clock, the runner's parts of its rows and the computers of the session switcher.
SessionSwitcherView::Services switcher(const AppModel &app);
// The computers, background, sleeper and the model's services of the New Session sheet.
NewSessionSheet::Services newSession(const AppModel &app);

} // namespace ViewServices
} // namespace corvane::ui
