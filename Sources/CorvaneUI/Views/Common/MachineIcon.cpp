#include "CorvaneUI/Views/Common/MachineIcon.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"

#include <QPainter>

namespace corvane::ui {

QPixmap MachineIcon::pixmap(const MachineBadge &badge, int side, const QPalette &palette) {
    const QPixmap symbol = Icons::tinted(badge.icon, side, Colors::secondaryText(palette));
    if (badge.look == MachineBadge::Look::plain)
        return symbol;
    QPixmap shown = Icons::faded(symbol, 0.45);
    if (badge.look == MachineBadge::Look::dimmedWithBadge) {
        QPainter painter(&shown);
        const int mark = std::max(5, side / 2 + 1);
        painter.drawPixmap(side - mark, side - mark,
                           Icons::tinted("exclamationmark.circle.fill", mark, QColor(255, 149, 0)));
    }
    return shown;
}

} // namespace corvane::ui
