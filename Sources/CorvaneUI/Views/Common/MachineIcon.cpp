#include "CorvaneUI/Views/Common/MachineIcon.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

constexpr double markScale = 0.62;
constexpr double markRight = 0.28;
constexpr double markDown = 0.12;
constexpr double markRoom = 0.25;

// The mark over the icon: its symbol at 0.62 of the icon's size in the heaviest weight, its
// bottom trailing corner on the icon's, then moved right and down.
void paintMark(QPainter &painter, int side) {
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(side * markScale))));
    font.setWeight(QFont::Black);
    const QString mark = QStringLiteral("!");
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(mark);
    const QPointF corner(side * (1 + markRight), side * (1 + markDown));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(255, 149, 0));
    painter.drawText(corner - ink.bottomRight(), mark);
}

} // namespace

int MachineIcon::width(const MachineBadge &badge, int side) {
    if (badge.look != MachineBadge::Look::dimmedWithBadge)
        return side;
    return side + static_cast<int>(std::lround(side * markRoom));
}

QPixmap MachineIcon::pixmap(const MachineBadge &badge, int side, const QPalette &palette) {
    const QPixmap symbol = Icons::tinted(badge.icon, side, Colors::secondaryText(palette));
    if (badge.look == MachineBadge::Look::plain)
        return symbol;
    const QPixmap faded = Icons::faded(symbol, 0.45);
    if (badge.look != MachineBadge::Look::dimmedWithBadge)
        return faded;
    // Room for the whole mark, also where it reaches past the icon's own square.
    const double ratio = symbol.devicePixelRatio();
    const QSizeF canvas(std::max<double>(width(badge, side), std::ceil(side * (1 + markRight))),
                        std::ceil(side * (1 + markDown)) + 1);
    QPixmap shown((canvas * ratio).toSize());
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.drawPixmap(0, 0, faded);
    paintMark(painter, side);
    return shown;
}

} // namespace corvane::ui
