#pragma once

#include <QDir>

namespace corvane::ui {

// Pictures of Open File (every row, then a typed query), the welcome sheet over a window with
// sessions and the plan-usage card unfolded and folded. False when one could not be written.
bool finderShots(const QDir &folder);

} // namespace corvane::ui
