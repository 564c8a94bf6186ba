#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace corvane::ui {

class MainWindow;

// Inside one pane of a window the usual Ctrl keys of a Linux application run the window's own
// commands: Ctrl+S saves in the editor pane, Ctrl+Z undoes in the session list. The terminal keeps
// every plain Control key, so each is bound to its pane alone; a text field inside the pane keeps
// its own editing keys.
namespace PaneKeys {

struct Binding {
    // The action whose editor key is bound (the shortcut table's).
    std::string_view action;
    // The window command it runs.
    std::string command;
};

void bind(QWidget &pane, MainWindow &window, const std::vector<Binding> &keys);

} // namespace PaneKeys

} // namespace corvane::ui
