#pragma once

#include <QColor>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace corvane::ui {

// Box-drawing and block characters (U+2500 to U+259F) drawn to fill their cell exactly, so that
// they meet their neighbours without a seam at any text size and line height; the font's glyphs
// leave gaps between rows and columns.
struct CellGraphics {
    static bool covers(char32_t character) { return character >= 0x2500 && character <= 0x259F; }
    // Draws the character over the cell; false for one left to the font (dashed and diagonal
    // lines).
    static bool draw(QPainter &painter, char32_t character, const QRectF &cell,
                     const QColor &color);

private:
    static void drawBlock(QPainter &painter, char32_t character, const QRectF &cell,
                          const QColor &color);
    static void drawRoundedCorner(QPainter &painter, char32_t character, const QRectF &cell,
                                  const QColor &color, double light);
    // The arms packed as in the table, each from the centre to its edge of the cell.
    static void drawArms(QPainter &painter, std::uint8_t packed, const QRectF &cell,
                         const QColor &color, double light);
};

} // namespace corvane::ui
