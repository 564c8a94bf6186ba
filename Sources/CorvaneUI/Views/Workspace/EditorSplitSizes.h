#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

namespace corvane::ui {

// How the terminal and the editor share their split: the editor gets its fraction of the
// length but at least its minimum, and the terminal keeps its own minimum while the split is
// long enough for it.
namespace EditorSplitSizes {

constexpr int terminalMinimumHeight = 120;
constexpr int terminalMinimumWidth = 320;
constexpr int editorMinimumHeight = 110;
constexpr int editorMinimumWidth = 280;

// The editor's length along a split of `total` points.
int editorLength(int total, WorkspacePlacement placement, double fraction);
// The fraction a drag of the handle to `position` (the terminal's length) asks for.
double fractionOf(int position, int total);
// What a double-click on the handle gives back.
double resetFraction(WorkspacePlacement placement);

} // namespace EditorSplitSizes
} // namespace corvane::ui
