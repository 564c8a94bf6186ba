#pragma once

#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

namespace corvane::ui {

class RunController;

// The status bar's items that follow the shown run: the folder of a session on another
// computer, the run state and the cost.
namespace StatusBarRun {

// Fills `items` for the shown run's session; without a run here the run state is left out.
void fill(StatusBarItems &items, const RunController &run);

} // namespace StatusBarRun

} // namespace corvane::ui
