#include "CorvaneUI/Views/Terminal/GlyphRunCache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace corvane::ui {

GlyphRunCache::GlyphRunCache() : shaped_(capacity) {}

GlyphRunCache::Shaped *GlyphRunCache::shape(QPainter &painter, const QFont &font,
                                            const QString &text) {
    // Shaped for the device as the painter's own text drawing is, so that fonts resolve alike.
    QTextLayout layout(text, font, painter.device());
    // Keeps the shaping past endLayout(), for glyphRuns().
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    auto *shaped = new Shaped;
    if (line.isValid()) {
        shaped->runs = layout.glyphRuns();
        shaped->ascent = line.ascent();
    }
    return shaped;
}

QString GlyphRunCache::keyOf(const QFont &font, const QPaintDevice *device, const QString &text) {
    const int dpi = device ? device->logicalDpiY() : 0;
    const qreal scale = device ? device->devicePixelRatio() : 1.0;
    return font.key() + u'\x1f' + QString::number(dpi) + u'\x1f' + QString::number(scale) +
           u'\x1f' + text;
}

void GlyphRunCache::draw(QPainter &painter, const QFont &font, QPointF origin,
                         const QString &text) {
    QString key = keyOf(font, painter.device(), text);
    Shaped *shaped = shaped_.object(key);
    if (!shaped) {
        shaped = shape(painter, font, text);
        const qsizetype cost = std::max<qsizetype>(1, text.size());
        if (!shaped_.insert(std::move(key), shaped, cost)) {
            // Longer than the whole cache holds (insert has deleted it): drawn as it comes.
            painter.drawText(origin, text);
            return;
        }
    }
    const QPointF topLeft(origin.x(), origin.y() - shaped->ascent);
    for (const QGlyphRun &run : shaped->runs)
        painter.drawGlyphRun(topLeft, run);
}

} // namespace corvane::ui
