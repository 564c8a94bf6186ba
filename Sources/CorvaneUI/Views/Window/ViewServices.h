#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Common/ThemeMenu.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"
#include "CorvaneUI/Views/Overview/OverviewBinding.h"
#include "CorvaneUI/Views/Projects/ProjectMenus.h"
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"
#include "CorvaneUI/Views/Sheets/RenameSessionSheet.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRow.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"

namespace corvane::ui {

class AppModel;
class UndoManager;

// The pieces of a window that its views are given, picked out of its model where the window
// makes them: the facets each view reads and hands gestures to, and the parts of the context and
// the runner it uses. A view reads only what it is handed, never the model or the context.
namespace ViewServices {

// The window's undo manager: one per window model, made on first use and owned by it.
UndoManager *undoManager(AppModel &app);

// The computers, the links' opener and the settings window of the welcome.
WelcomeView::Services welcome(const AppModel &app);
// The layout, welcome, resuming, tabs and overview the welcome reads, and the New Session entry.
WelcomeView::Facets welcomeFacets(AppModel &app);
// The computers, background and sleeper the locate sheet asks a computer through.
LocateFolderSheet::Services locateFolder(const AppModel &app);
// The questions and the computers' side the locate sheet follows and answers.
LocateFolderSheet::Facets locateFolderFacets(AppModel &app);
// The edits and questions of the rename sheet.
RenameSessionSheet::Facets renameSheet(AppModel &app);
// The clock and the open sessions of the overview's grid.
OverviewBinding::Services overview(const AppModel &app);
// The card size and the overview the grid reads and leaves.
OverviewBinding::Facets overviewFacets(AppModel &app);
// The overview's cards, the choice of one and the reader's reading, for as long as the window
// lives.
OverviewBinding::WindowActions overviewActions(AppModel &app);
// The phone console's notice and question as the window owes them, and Settings › Claude App.
PhoneNoticeBar::Window phoneNotice(AppModel &app);
// The Theme submenu's parts: the runner's views and lookup, the projects and the settings
// window.
ThemeMenu::Services themeMenu(const AppModel &app);
// A project menu's parts: whether sessions can start, and the Theme submenu's.
ProjectMenus::Services projectMenus(const AppModel &app);
// The facets of the Projects section, whose session rows `sessionRow` makes.
ProjectsSectionView::Facets projectsSection(AppModel &app,
                                            ProjectsSectionView::SessionRow sessionRow);
// The Projects section's facets and services, the project changes and the undo manager of the
// sidebar's projects.
ProjectsSidebar::Services projectsSidebar(AppModel &app,
                                          ProjectsSectionView::SessionRow sessionRow);
// The clock, the runner's parts of its rows, the computers, index status and welcome state
// of the session list.
SessionListBinding::Services sessionList(const AppModel &app);
// The window's facets and peers, the clipboard, computers, the runner's lookup, resuming and
// stopping, the projects and the Theme submenu of a session's menu.
SessionActionsMenu::Services sessionMenu(AppModel &app);
// The tab selection, the open list and the session menu's parts of an open session's menu.
OpenSessionMenu::Services openSessionMenu(AppModel &app);
// What the window's texts about a session are read from.
SessionTexts::Sources sessionTexts(const AppModel &app);
// The texts' sources, tabs, selection, saving and closing of a view of an open session.
OpenSessionTab::Facets openSessionTab(AppModel &app);
// The rows, navigation and menu of the sidebar's open sessions.
OpenSessionsSection::Services openSessions(AppModel &app);
// The texts' sources, tabs, navigation and session menu of a project's session row.
CompactSessionRow::Facets compactSessionRow(AppModel &app);
// The clock, the runner's parts of its rows and the computers of the session switcher.
SessionSwitcherView::Services switcher(const AppModel &app);
// The computers, projects, switcher, tabs and published pages the switcher reads.
SessionSwitcherView::Facets switcherFacets(AppModel &app);
// The computers, background, sleeper and the model's services of the New Session sheet.
NewSessionSheet::Services newSession(const AppModel &app);
// The flags, starting and New Session entry the sheet's own model acts on.
NewSessionModel::Facets newSessionFacets(AppModel &app);

} // namespace ViewServices
} // namespace corvane::ui
