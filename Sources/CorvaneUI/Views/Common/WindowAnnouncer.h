#pragma once

#include "CorvaneUI/Platform/Announcer.h"

class QWidget;

namespace corvane::ui {

// How a view announces: through the announcer it was given when there is one (tests), else
// through the accessibility announcer of the window that shows `widget`.
Announcer windowAnnouncer(const Announcer &given, QWidget &widget);

} // namespace corvane::ui
