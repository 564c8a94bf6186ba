#include "CorvaneUI/Views/Terminal/GlyphRunCache.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace corvane::ui {
namespace {

QImage drawn(const QFont &font, qreal scale, const std::function<void(QPainter &, QPointF)> &draw) {
    QImage image(QSize(240, 60) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(10, 20, 30));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(200, 180, 40));
    draw(painter, QPointF(7, 37));
    painter.end();
    return image;
}

// Text drawn through the cache, the first time and from the cache after, is the very image the
// painter's own text drawing makes, whatever the script, the font's style, size and the scale.
// One cache serves every case, so that a key missing a font, size or scale would draw the wrong
// shapes.
TEST(GlyphRunCache, DrawsExactlyWhatThePainterDraws) {
    QFont bold = TerminalViewRegistry::monospaceFont(11);
    bold.setBold(true);
    QFont italic = TerminalViewRegistry::monospaceFont(11);
    italic.setItalic(true);
    struct Case {
        const char *text;
        QFont font;
        qreal scale;
    };
    const Case cases[] = {
        {"plain ASCII: auto x = compute(y);", TerminalViewRegistry::monospaceFont(11), 1},
        {"plain ASCII: auto x = compute(y);", TerminalViewRegistry::monospaceFont(20), 1},
        {"plain ASCII: auto x = compute(y);", TerminalViewRegistry::monospaceFont(11), 2},
        {"日本語", TerminalViewRegistry::monospaceFont(11), 1},
        {"\xf0\x9f\x98\xac", TerminalViewRegistry::monospaceFont(11), 1}, // emoji
        {"\xf0\x9f\x98\xac", TerminalViewRegistry::monospaceFont(24), 1},
        {"\xf0\x9f\x98\xac", TerminalViewRegistry::monospaceFont(11), 2},
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", TerminalViewRegistry::monospaceFont(11), 1}, // tone
        {"e\xcc\x81 a\xcc\x8a\xcc\xa3", TerminalViewRegistry::monospaceFont(11), 1}, // combining
        {"\xe2\x97\x8f Reading", bold, 1},
        {"\xe2\x97\x8f Reading", italic, 1},
    };
    GlyphRunCache cache;
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::string what = std::string(c.text) + " in " + c.font.key().toStdString() +
                                 " at scale " + std::to_string(c.scale);
        const QImage expected = drawn(
            c.font, c.scale, [&](QPainter &painter, QPointF at) { painter.drawText(at, text); });
        ASSERT_NE(expected, drawn(c.font, c.scale, [](QPainter &, QPointF) {})) << what;
        for (const char *pass : {"shaped", "cached"}) {
            const QImage image = drawn(c.font, c.scale, [&](QPainter &painter, QPointF at) {
                cache.draw(painter, c.font, at, text);
            });
            EXPECT_EQ(image, expected) << pass << ": " << what;
        }
    }
}

} // namespace
} // namespace corvane::ui
