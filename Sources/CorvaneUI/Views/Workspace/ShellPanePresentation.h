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

// How much of the workspace the session's terminal and the pane take, along the split's axis.
struct SplitSizes {
    int terminal = 0;
    int pane = 0;
    bool operator==(const SplitSizes &) const = default;
};

inline constexpr double defaultFraction = 0.4;
// The share a double-click on the split gives the shells back: half the width beside the
// session, the default share below it.
constexpr double resetFraction(WorkspacePlacement placement) {
    return placement == WorkspacePlacement::beside ? 0.5 : defaultFraction;
}
inline constexpr int paneMinimumBeside = 280;
inline constexpr int paneMinimumBelow = 110;
inline constexpr int terminalMinimumBeside = 320;
inline constexpr int terminalMinimumBelow = 120;

// The pane takes `fraction` of `total` (kept within 0.15 and 0.85), yet never less than its
// minimum while the terminal keeps its own; when both minimums do not fit, the terminal keeps
// its minimum and the pane gets the rest.
SplitSizes splitSizes(int total, WorkspacePlacement placement, double fraction);
// The fraction a dragged split stands for.
double fractionOf(int paneExtent, int total);

} // namespace ShellPanePresentation

} // namespace corvane::ui
