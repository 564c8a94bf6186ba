#include "CorvaneUI/Views/Common/MachineIcon.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"

#include <QPainter>

namespace corvane::ui {

QPixmap MachineIcon::pixmap(const MachineBadge &badge, int side, const QPalette &palette) {
    const QPixmap symbol = Icons::tinted(badge.icon, side, Colors::secondaryText(palette));
    if (badge.look == MachineBadge::Look::plain)
        return symbol;
    QPixmap shown(symbol.size());
    shown.setDevicePixelRatio(symbol.devicePixelRatio());
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setOpacity(0.45);
    painter.drawPixmap(0, 0, symbol);
    if (badge.look == MachineBadge::Look::dimmedWithBadge) {
        painter.setOpacity(1);
        const int mark = std::max(5, side / 2 + 1);
        painter.drawPixmap(side - mark, side - mark,
                           Icons::tinted("exclamationmark.circle.fill", mark, QColor(255, 149, 0)));
    }
    return shown;
}

} // namespace corvane::ui
