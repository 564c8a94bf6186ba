#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include <QImage>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

QColor toColor(const ThemeColor &c) {
    return QColor(c.red, c.green, c.blue);
}

// Whether any pixel of a cell's area has the colour.
bool cellHolds(const QImage &image, const TerminalWidget &view, int column, int row,
               const QColor &color) {
    const QSizeF cell = view.cellSize();
    for (int y = static_cast<int>(row * cell.height()); y < (row + 1) * cell.height(); ++y)
        for (int x = static_cast<int>(column * cell.width()); x < (column + 1) * cell.width(); ++x)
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

} // namespace
} // namespace corvane::ui
