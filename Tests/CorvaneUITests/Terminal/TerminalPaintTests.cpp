#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"
#include "Terminal/TerminalCells.h"

#include <QApplication>
#include <QGlyphRun>
#include <QImage>
#include <QScrollBar>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

QColor toColor(const ThemeColor &c) {
    return QColor(c.red, c.green, c.blue);
}

// Whether any pixel of a cell's area has the colour.
bool cellHolds(const QImage &image, const TerminalWidget &view, int column, int row,
               const QColor &color) {
    const QRect cell = testing::cellArea(view, column, row).toRect();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

QImage paint(TerminalWidget &view) {
    view.flushRepaint();
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    return image;
}

TerminalPalette testPalette() {
    TerminalPalette palette;
    palette.background = {10, 20, 30};
    palette.foreground = {200, 200, 200};
    palette.cursor = {0, 255, 0};
    palette.indexed[1] = {220, 0, 0};
    palette.indexed[4] = {0, 0, 230};
    return palette;
}

TEST(TerminalPaint, DrawsBackgroundsTextAndWideCharactersOnTheGrid) {
    TerminalWidget view;
    view.resize(400, 200);
    view.show();
    EventLoop::drain();
    view.setPalette(testPalette());
    view.feedNow("\x1b[?25l\x1b[44m  \x1b[0m\x1b[31mW\x1b[0m\xe6\x97\xa5\x1b[48;2;1;2;3mZ");
    const QImage image = paint(view);
    const TerminalPalette palette = testPalette();
    EXPECT_TRUE(cellHolds(image, view, 0, 0, toColor(palette.indexed[4])));
    EXPECT_TRUE(cellHolds(image, view, 1, 0, toColor(palette.indexed[4])));
    EXPECT_FALSE(cellHolds(image, view, 2, 0, toColor(palette.indexed[4])));
    EXPECT_TRUE(cellHolds(image, view, 2, 0, toColor(palette.indexed[1]))) << "the red W";
    // The wide character spans columns 3 and 4; the true-colour cell comes after it.
    EXPECT_TRUE(cellHolds(image, view, 5, 0, QColor(1, 2, 3)));
    EXPECT_FALSE(cellHolds(image, view, 4, 0, QColor(1, 2, 3)));
    EXPECT_TRUE(cellHolds(image, view, 10, 3, toColor(palette.background)));
}

TEST(TerminalPaint, DrawsTheCursorAndSelectionFromThePalette) {
    TerminalWidget view;
    view.resize(400, 200);
    view.show();
    EventLoop::drain();
    TerminalPalette palette = testPalette();
    palette.selection = {90, 0, 90};
    view.setPalette(palette);
    view.feedNow("one\r\ntwo\x1b[2;6H");
    view.selectAll();
    const QImage image = paint(view);
    EXPECT_TRUE(cellHolds(image, view, 0, 0, QColor(90, 0, 90)));
    EXPECT_TRUE(cellHolds(image, view, 5, 1, toColor(palette.cursor)));
    EXPECT_FALSE(cellHolds(image, view, 6, 1, toColor(palette.cursor)));
}

// Whether every character of a text has a glyph in the font or in one its fallback finds.
bool hasGlyphs(const QFont &font, const QString &text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun &run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

// What the agents draw their screens with, and the usage card's faces: each must be in a font
// the terminal's fallback finds (scripts/setup installs them), or it shows as a box.
TEST(TerminalPaint, TheSymbolsTheAgentsPrintHaveAFont) {
    TerminalWidget view;
    const char32_t symbols[] = {
        U'\u23F5', U'\u23FA', U'\u23BF', U'\u23F8', U'\u29C9', U'\u273B', U'\u2722',
        U'\u25CF', U'\u276F', U'\u2714', U'\u26A0', U'\u2591', U'\u259B', U'\u256D',
    };
    for (const char32_t symbol : symbols)
        EXPECT_TRUE(hasGlyphs(view.terminalFont(), QString::fromUcs4(&symbol, 1)))
            << "U+" << std::hex << static_cast<unsigned>(symbol) << " has no font";
    for (const char32_t face : {U'\U0001F62C', U'\U0001F480', U'\U0001F6A8', U'\U0001FAE3'})
        EXPECT_TRUE(hasGlyphs(QApplication::font(), QString::fromUcs4(&face, 1)))
            << "U+" << std::hex << static_cast<unsigned>(face) << " has no font";
}

// Titles, lists, the switcher and terminals show Chinese, Japanese and Korean in a font the
// fallback finds (scripts/setup installs one), not as boxes.
TEST(TerminalPaint, ChineseJapaneseAndKoreanHaveAFont) {
    TerminalWidget view;
    for (const char *text : {"日本語のセッション", "中文会话", "한국어 세션"}) {
        EXPECT_TRUE(hasGlyphs(view.terminalFont(), QString::fromUtf8(text))) << text;
        EXPECT_TRUE(hasGlyphs(QApplication::font(), QString::fromUtf8(text))) << text;
    }
}

// Scrolled back, the rows shown are history: the cursor is not drawn over them.
TEST(TerminalPaint, TheCursorIsNotDrawnOverHistoryScrolledBack) {
    TerminalWidget view;
    view.resize(400, 200);
    view.show();
    EventLoop::drain();
    const TerminalPalette palette = testPalette();
    view.setPalette(palette);
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += std::to_string(i) + "\r\n";
    view.feedNow(lines + "$ ");
    const int cursorRow = view.rows() - 1; // the prompt, after more lines than the screen holds
    EXPECT_TRUE(cellHolds(paint(view), view, 2, cursorRow, toColor(palette.cursor)));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() - 2);
    ASSERT_FALSE(view.followsOutput());
    const QImage back = paint(view);
    for (int row = 0; row < view.rows(); ++row)
        EXPECT_FALSE(cellHolds(back, view, 2, row, toColor(palette.cursor))) << row;
}

// Box-drawing and block characters meet their neighbours without a seam, whatever the font's
// glyphs leave between rows.
TEST(TerminalPaint, BoxDrawingAndBlocksJoinAcrossCellsAtEveryTextSize) {
    for (const double size : {8.0, 11.0, 13.5, 21.0}) {
        TerminalWidget view;
        view.resize(500, 300);
        QFont font = view.terminalFont();
        font.setPointSizeF(size);
        view.setTerminalFont(font);
        view.show();
        EventLoop::drain();
        const TerminalPalette palette = testPalette();
        view.setPalette(palette);
        // A box, a heavy line, a double line and blocks.
        view.feedNow("\x1b[?25l\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90\r\n"
                     "\xe2\x94\x82  \xe2\x94\x82\r\n"
                     "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98\r\n"
                     "\xe2\x94\x81\xe2\x94\x81\xe2\x95\x90\xe2\x95\x90\r\n"
                     "\xe2\x96\x88\xe2\x96\x88\r\n\xe2\x96\x88\xe2\x96\x80");
        const QImage image = paint(view);
        const QColor ink = toColor(palette.foreground);
        const std::string what = "at " + std::to_string(size) + " pt";
        auto inked = [&](int x, int y) { return image.pixelColor(x, y) == ink; };
        auto rowInkedAcross = [&](int row, int fromColumn, int toColumn) {
            // Some horizontal pixel line of the row is inked from the first cell's centre
            // to the last one's (corners start there).
            const QRect first = testing::cellArea(view, fromColumn, row).toRect();
            const QRect last = testing::cellArea(view, toColumn, row).toRect();
            for (int y = first.top(); y <= first.bottom(); ++y) {
                bool all = true;
                for (int x = first.center().x(); x <= last.center().x() && all; ++x)
                    all = inked(x, y);
                if (all)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(rowInkedAcross(0, 0, 3)) << "the top of the box " << what;
        EXPECT_TRUE(rowInkedAcross(2, 0, 3)) << "its bottom " << what;
        EXPECT_TRUE(rowInkedAcross(3, 0, 3)) << "heavy and double lines " << what;
        // The box's left side runs down through three rows without a gap.
        bool sideJoins = false;
        const QRect top = testing::cellArea(view, 0, 0).toRect();
        const QRect bottom = testing::cellArea(view, 0, 2).toRect();
        for (int x = top.left(); x <= top.right() && !sideJoins; ++x) {
            bool all = true;
            for (int y = top.center().y(); y <= bottom.center().y() && all; ++y)
                all = inked(x, y);
            sideJoins = all;
        }
        EXPECT_TRUE(sideJoins) << what;
        // Full blocks fill their cells and the rows between them.
        const QRect blocks =
            testing::cellArea(view, 0, 4).united(testing::cellArea(view, 1, 5)).toRect();
        const QRect halfBlock = testing::cellArea(view, 1, 5).toRect();
        int unfilled = 0;
        for (int y = blocks.top(); y <= blocks.bottom(); ++y)
            for (int x = blocks.left(); x <= blocks.right(); ++x)
                if (!halfBlock.contains(x, y))
                    unfilled += inked(x, y) ? 0 : 1;
        EXPECT_EQ(unfilled, 0) << what;
        EXPECT_TRUE(inked(halfBlock.left() + 1, halfBlock.top() + 1)) << "upper half " << what;
        EXPECT_FALSE(inked(halfBlock.left() + 1, halfBlock.bottom() - 1)) << what;
    }
}

// Whether some pixel of a cell's area is a strong colour (the palette here has none).
bool cellHoldsColour(const QImage &image, const TerminalWidget &view, int column, int row) {
    const QRect cell = testing::cellArea(view, column, row).toRect();
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.hsvSaturation() > 100 && pixel.value() > 100)
                return true;
        }
    return false;
}

// An emoji is drawn from its colour glyph at every text size the views step through, on the
// first paint and on the ones after, which draw it from what the first one shaped.
TEST(TerminalPaint, EmojiAreDrawnInColourAtEveryTextSize) {
    TerminalPalette grey = testPalette();
    grey.background = {20, 20, 20};
    grey.foreground = {200, 200, 200};
    for (double size = TerminalViewRegistry::minimumFontSize;
         size <= TerminalViewRegistry::maximumFontSize; ++size) {
        TerminalWidget view;
        view.setTerminalFont(TerminalViewRegistry::monospaceFont(size));
        view.resize(500, 300);
        view.show();
        EventLoop::drain();
        view.setPalette(grey);
        // An emoji, then plain text and another emoji in a line after it.
        view.feedNow("\x1b[?25l\xf0\x9f\x98\xac ok\r\n\xf0\x9f\x9a\xa8");
        for (const char *paint : {"first", "again"}) {
            view.viewport()->update();
            const QImage image = corvane::ui::paint(view);
            EXPECT_TRUE(cellHoldsColour(image, view, 0, 0)) << paint << " at " << size << " pt";
            EXPECT_TRUE(cellHoldsColour(image, view, 0, 1)) << paint << " at " << size << " pt";
            EXPECT_FALSE(cellHoldsColour(image, view, 3, 0)) << paint << " at " << size << " pt";
        }
    }
}

} // namespace
} // namespace corvane::ui
