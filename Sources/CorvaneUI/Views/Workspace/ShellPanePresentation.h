#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"
#include "CorvaneUI/Kit/AlertSpec.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the shell pane beside a session shows, decided without widgets: the tab titles, the
// bar's buttons, the closing question and how the split between terminal and pane is shared.
namespace ShellPanePresentation {

inline constexpr const char *startingLabel = "Starting a terminal";
// Without a runner there is no shell to name.
inline constexpr const char *defaultShellName = "Terminal";

// A tab's title: the shell's name alone while one shell stands there, else numbered from 1.
std::string tabTitle(const std::string &shellName, std::size_t position, std::size_t count);

struct Button {
    std::string symbol;
    std::string tooltip;
    std::string accessibilityLabel;
    bool operator==(const Button &) const = default;
};

Button newShellButton();
// The toggle moves the pane to the other side.
Button placementButton(WorkspacePlacement current);
Button hideButton();

// The closing question for shells that still run a program: the destructive button first, then
// "Cancel", which Return presses.
AlertSpec closingQuestion(const std::optional<ShellClosing> &question);

} // namespace ShellPanePresentation

} // namespace corvane::ui
