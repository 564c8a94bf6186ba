#pragma once

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>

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
    void clear() { shaped_.clear(); }

private:
    struct Key {
        QString font; // QFont::key(), which holds the family, size, weight and style
        QString text;
        int dpi = 0;
        qreal scale = 1; // the device pixel ratio

        bool operator==(const Key &other) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) {
        return qHashMulti(seed, key.font, key.text, key.dpi, key.scale);
    }

    struct Shaped {
        QList<QGlyphRun> runs; // one per font used, positioned from the line's top left
        qreal ascent = 0;
    };

    static Shaped *shape(QPainter &painter, const QFont &font, const QString &text);

    QCache<Key, Shaped> shaped_;
};

} // namespace corvane::ui
