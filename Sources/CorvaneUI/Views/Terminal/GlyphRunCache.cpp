/*
 * Turns a piece of text into positioned glyph runs once and replays them on later paints. draw()
 * builds a key from font, device and text, looks up the runs and shapes the text on a miss. The
 * cache owns the shaped entries and deletes those it evicts, while a small ring of key beginnings
 * makes the lookup cheap.
 */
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
    // Handed to the cache by draw(), which then owns it. An invalid line leaves it without runs,
    // so nothing is drawn.
    auto *shaped = new Shaped;
    if (line.isValid()) {
        shaped->runs = layout.glyphRuns();
        shaped->ascent = line.ascent();
    }
    return shaped;
}

void GlyphRunCache::clear() {
    shaped_.clear();
    keyStartsUsed_ = 0;
    nextKeyStart_ = 0;
}

QString GlyphRunCache::keyOf(const QFont &font, const QPaintDevice *device, const QString &text) {
    const int dpi = device ? device->logicalDpiY() : 0;
    const qreal scale = device ? device->devicePixelRatio() : 1.0;
    for (std::size_t i = 0; i < keyStartsUsed_; ++i) {
        const KeyStart &start = keyStarts_[i];
        if (start.dpi == dpi && start.scale == scale && start.font == font)
            return start.text + text;
    }
    // The slots are filled in turn, so the fifth new combination replaces the one made first, even
    // if that was used last.
    KeyStart &start = keyStarts_[nextKeyStart_];
    nextKeyStart_ = (nextKeyStart_ + 1) % keptKeyStarts;
    keyStartsUsed_ = std::min(keyStartsUsed_ + 1, keptKeyStarts);
    // The separators keep the numbers apart: without them dpi 96 at scale 1 and dpi 9 at scale 61
    // would both read 961.
    start = KeyStart{font, dpi, scale,
                     font.key() + u'\x1f' + QString::number(dpi) + u'\x1f' +
                         QString::number(scale) + u'\x1f'};
    return start.text + text;
}

void GlyphRunCache::draw(QPainter &painter, const QFont &font, QPointF origin,
                         const QString &text) {
    QString key = keyOf(font, painter.device(), text);
    Shaped *shaped = shaped_.object(key);
    if (!shaped) {
        shaped = shape(painter, font, text);
        // Counted in characters to match `capacity`; empty text costs 1.
        const qsizetype cost = std::max<qsizetype>(1, text.size());
        if (!shaped_.insert(std::move(key), shaped, cost)) {
            // Longer than the whole cache holds (insert has deleted it): drawn as it comes.
            painter.setFont(font);
            painter.drawText(origin, text);
            return;
        }
    }
    // The runs are placed from the line's top: a baseline at 20 with an ascent of 12 starts them
    // at 8.
    const QPointF topLeft(origin.x(), origin.y() - shaped->ascent);
    for (const QGlyphRun &run : shaped->runs)
        painter.drawGlyphRun(topLeft, run);
}

} // namespace corvane::ui
