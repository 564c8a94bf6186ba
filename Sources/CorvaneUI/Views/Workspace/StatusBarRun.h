#pragma once

#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

namespace corvane::ui {

class AppModel;

// The status bar's items that follow the window model: the folder of a session on another
// computer, the run state and the cost.
namespace StatusBarRun {

// Fills `items` for `session` from the window model and its runner; without a runner the run
// state is left out.
void fill(StatusBarItems &items, const AppModel &app, const SessionSummary &session);

} // namespace StatusBarRun

} // namespace corvane::ui
