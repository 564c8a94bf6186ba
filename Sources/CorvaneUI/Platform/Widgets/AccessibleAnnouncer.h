#pragma once

#include "CorvaneUI/Platform/Announcer.h"

class QWidget;

namespace corvane::ui {

// An announcer over the accessibility bridge: the text becomes the name of a small live label in
// the window, and an alert event asks screen readers to speak it.
Announcer makeAccessibleAnnouncer(QWidget *window);

} // namespace corvane::ui
