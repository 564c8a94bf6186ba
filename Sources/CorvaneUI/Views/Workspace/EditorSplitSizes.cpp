/*
 * Plain arithmetic between a split's length in points and the editor's share of it, keeping no
 * state.
 */
#include "CorvaneUI/Views/Workspace/EditorSplitSizes.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui::EditorSplitSizes {

int editorLength(int total, WorkspacePlacement placement, double fraction) {
    const bool across = placement == WorkspacePlacement::beside;
    const int terminal = across ? terminalMinimumWidth : terminalMinimumHeight;
    const int editor = across ? editorMinimumWidth : editorMinimumHeight;
    const int room = total - terminal;
    const int share = static_cast<int>(std::lround(total * fraction));
    // Side by side at 0.5, 1000 points give the editor 500; 500 points leave it 180, under its own
    // minimum, and 300 give 0 instead of -20.
    return std::max({std::min(room, share), std::min(room, editor), 0});
}

double fractionOf(int position, int total) {
    const double length = total <= 1 ? 1.0 : static_cast<double>(total);
    return (total - position) / length;
}

double resetFraction(WorkspacePlacement placement) {
    return placement == WorkspacePlacement::beside ? 0.5 : 0.45;
}

} // namespace corvane::ui::EditorSplitSizes
