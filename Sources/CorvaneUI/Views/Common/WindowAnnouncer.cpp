/*
 * Returns the given announcer if it holds one, else makes one for the window the widget is in now.
 */
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"

#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"

#include <QWidget>

namespace corvane::ui {

Announcer windowAnnouncer(const Announcer &given, QWidget &widget) {
    return given ? given : makeAccessibleAnnouncer(widget.window());
}

} // namespace corvane::ui
