#pragma once

#include "CorvaneUI/Kit/WindowID.h"

#include <functional>
#include <string>

namespace corvane::ui {

class AppModel;
class MainWindow;

// The menu bar's commands that act on the window's model: the Session menu, the terminals' text
// size and placement, New Session (which raises the flag the sheet follows), New Project. Each
// reads the model again when chosen and does nothing once the model is gone. Commands of other
// owners (quit, the sidebar, the overview, shells, undo) pass through to the links installed
// before.
namespace MenuCommands {

// Opens (or brings forward) the window of an identity.
using OpenWindow = std::function<void(const WindowID &)>;

// Installs the commands in the window's chain, and the stop question they may raise.
void attach(MainWindow &window, AppModel &app, OpenWindow openWindow);

// Runs the command on the model; false when it is not one of these commands.
bool run(AppModel &app, const std::string &id, const OpenWindow &openWindow);

} // namespace MenuCommands

} // namespace corvane::ui
