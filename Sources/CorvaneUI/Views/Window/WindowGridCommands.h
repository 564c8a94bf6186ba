#pragma once

#include "CorvaneUI/Windows/WindowRegistry.h"

#include <functional>
#include <vector>

namespace corvane::ui {

class AppModel;
class MainWindow;
struct MenuBarContext;

// The grid arrangement's commands of one window: "Arrange in Grid" and "Close Other Windows"
// from the Window menu, "Open in Grid" from the Session menu and the session menus.
namespace WindowGridCommands {

using OpenInGrid = std::function<void(const std::vector<SessionSummary> &)>;

// Records the window's platform window with the registry and installs the commands in the
// window's chain. Each does nothing once the model or the registry is gone.
void attach(MainWindow &window, AppModel &app, WindowRegistry &registry,
            WindowRegistry::OpenWindow openWindow);
// Opens the given sessions in a grid from the window of `app`, for the session menus.
OpenInGrid opener(AppModel &app, WindowRegistry &registry, WindowRegistry::OpenWindow openWindow);
// Marks the grid's menu items as available: the window's menus are made with a registry.
void enable(MenuBarContext &context);

} // namespace WindowGridCommands

} // namespace corvane::ui
