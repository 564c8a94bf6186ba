/*
 * Builds the window icon in code: one set of vector shapes is painted afresh for each listed size
 * and added as its own pixmap, so small icons are rasterised at their size, not shrunk from a
 * large one.
 */
#include "CorvaneUI/Views/Common/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvane::ui {

namespace {

QPixmap draw(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes below keep to a 256-unit grid whatever the size: at side 32 the scale is 0.125,
    // so the 224-unit tile covers 28 pixels and the 20-unit arc is 2.5 wide.
    painter.scale(side / 256.0, side / 256.0);
    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor(0x2E, 0x5A, 0x6B));
    tile.setColorAt(1, QColor(0x1B, 0x34, 0x40));
    QPainterPath square;
    square.addRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    painter.fillPath(square, tile);

    QPen arc(QColor(0xF2, 0xEB, 0xDD), 20, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // The open ring of the mark: from the upper right, round the left, to the lower right.
    painter.drawArc(QRectF(64, 64, 128, 128), 45 * 16, 270 * 16);

    QPen prompt(QColor(0xE9, 0xA2, 0x3B), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    painter.drawPolyline(QPolygonF({QPointF(104, 108), QPointF(128, 128), QPointF(104, 148)}));
    painter.drawLine(QPointF(136, 152), QPointF(160, 152));
    painter.end();
    return pixmap;
}

} // namespace

QIcon AppIcon::make() {
    QIcon icon;
    for (int side : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(draw(side));
    return icon;
}

} // namespace corvane::ui
