#pragma once

#include <QIcon>

namespace corvane::ui::AppIcon {

// The application's icon for its windows, drawn like Resources/co.quenstrom.Corvane.svg (which
// the desktop entry uses), so that no image plugin is needed.
QIcon make();

} // namespace corvane::ui::AppIcon
