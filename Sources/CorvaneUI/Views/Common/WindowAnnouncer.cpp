#include "CorvaneUI/Views/Common/WindowAnnouncer.h"

#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QWidget>

namespace corvane::ui {

Announcer windowAnnouncer(const WindowContext &context, QWidget &widget) {
    return context.announce ? context.announce : makeAccessibleAnnouncer(widget.window());
}

} // namespace corvane::ui
