#pragma once

#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

namespace corvane::ui {

class AppModel;
class MainWindow;
class ProgramCopies;

// Ties a window's panes to its model once the model exists: the sidebar's width and its
// handle, and the workspace with its tab strip, banners, stand-ins and notices. Everything it
// makes lives as long as the window.
namespace PanesBinding {

// `copies` are the terminals' clipboard writes the status bar tells of (none: no such item);
// `tabMenu` what the tabs' context menus need of the application (opening windows).
void attach(MainWindow &window, AppModel &app, ProgramCopies *copies = nullptr,
            SessionActionsMenu::Options tabMenu = {});

} // namespace PanesBinding

} // namespace corvane::ui
