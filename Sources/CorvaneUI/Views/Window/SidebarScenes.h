#pragma once

#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include <memory>

namespace corvane::core {
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class AppModel;
class Appearance;
class Background;
class MainWindow;
class SessionListView;
class RunViews;
class Sleeper;

// What the sidebar and its menus add to the application's windows.
namespace SidebarScenes {

// Gives the runs' terminal views the application's theme library, read from the store in the
// background, so that theme menus show and terminals repaint when a choice or the desktop's dark
// or light changes. The appearance outlives the views.
void giveThemes(RunViews &views, std::shared_ptr<core::SessionStore> store,
                const Appearance &appearance, Background &background, Sleeper &sleeper);

// Once a window has its model: the window's undo and redo in the Edit menu, and the Theme menu
// of the session in front in the Session menu.
void attach(MainWindow &window, AppModel &app);

// The window's sidebar column, drawn from its model for as long as the column lives: the open
// sessions, the Projects section, the session list with the rename sheet it asks for, and the
// plan-usage card. `menuOptions` give the row menus the window's opening.
SessionListView *makeView(AppModel &app, SessionActionsMenu::Options menuOptions = {});

} // namespace SidebarScenes
} // namespace corvane::ui
