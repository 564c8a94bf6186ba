#pragma once

#include "CorvaneUI/Platform/Announcer.h"

class QWidget;

namespace corvane::ui {

struct WindowContext;

// How a view announces: through the context's announcer when one was given (tests), else through
// the accessibility announcer of the window that shows `widget`.
Announcer windowAnnouncer(const WindowContext &context, QWidget &widget);

} // namespace corvane::ui
