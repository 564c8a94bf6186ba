#include "CorvaneUI/Views/Common/WindowAnnouncer.h"

#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QWidget>

namespace corvane::ui {

Announcer windowAnnouncer(const Announcer &given, QWidget &widget) {
    return given ? given : makeAccessibleAnnouncer(widget.window());
}

Announcer windowAnnouncer(const WindowContext &context, QWidget &widget) {
    return windowAnnouncer(context.announce, widget);
}

} // namespace corvane::ui
