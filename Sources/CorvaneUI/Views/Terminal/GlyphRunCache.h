#pragma once

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <cstddef>

class QPaintDevice;
class QPainter;

namespace corvane::ui {

// Text shaped once and drawn from its glyphs afterwards, as QPainter::drawText would draw it.
// Shaping asks the font for every glyph's advance, which for a colour emoji font means decoding
// the glyph's PNG on every paint; the glyphs' images are kept by the paint engine.
class GlyphRunCache {
public:
    // Up to this many characters of text are kept; the least recently drawn go first.
    static constexpr qsizetype capacity = 64 * 1024;

    GlyphRunCache();

    // Draws `text` in `font` with its baseline starting at `origin`.
    void draw(QPainter &painter, const QFont &font, QPointF origin, const QString &text);
    void clear();

private:
    // The font's key (family, size, weight and style), the device's resolution and pixel ratio,
    // then the text.
    QString keyOf(const QFont &font, const QPaintDevice *device, const QString &text);

    // The start of the key for the few fonts and devices drawn with lately: made anew for every
    // run, it (the font's key above all) cost more than drawing a short run.
    struct KeyStart {
        QFont font;
        int dpi = 0;
        qreal scale = 0;
        QString text;
    };
    static constexpr std::size_t keptKeyStarts = 4;
    std::array<KeyStart, keptKeyStarts> keyStarts_;
    std::size_t keyStartsUsed_ = 0;
    std::size_t nextKeyStart_ = 0;

    struct Shaped {
        QList<QGlyphRun> runs; // one per font used, positioned from the line's top left
        qreal ascent = 0;
    };

    static Shaped *shape(QPainter &painter, const QFont &font, const QString &text);

    QCache<QString, Shaped> shaped_;
};

} // namespace corvane::ui
