/*
 * Draws box-drawing and block characters as shapes fitted to the terminal cell, so that lines run
 * to the cell's edges and can meet those of the next cell. The entry point sorts a character by
 * code: blocks from U+2580 are filled as fractions of the cell, and the rest are looked up in a
 * table of arms, then drawn as straight strokes or a rounded corner. A false result means nothing
 * was painted and the character is left to the caller. Nothing is kept between calls; the cell's
 * size alone fixes the line widths.
 */
#include "CorvaneUI/Views/Terminal/CellGraphics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::ui {

namespace {

// The arms of a box-drawing character from the centre of its cell: up, right, down, left, each
// 0 (none), 1 (light), 2 (heavy) or 3 (double), packed as four digits of base 4.
constexpr std::uint8_t arms(int up, int right, int down, int left) {
    // Up sits in the lowest two bits and left in the highest. For ┝, arms(1, 2, 1, 0) is 1 + 8 +
    // 16 = 25. The largest value, four double arms, is 255, so a byte is enough.
    return static_cast<std::uint8_t>(up | right << 2 | down << 4 | left << 6);
}

// U+2500 to U+257F; 0 for the dashed and diagonal lines, which the font draws.
// clang-format off
constexpr std::uint8_t boxArms[128] = {
    arms(0, 1, 0, 1), arms(0, 2, 0, 2), arms(1, 0, 1, 0), arms(2, 0, 2, 0), // ─━│┃
    0, 0, 0, 0, 0, 0, 0, 0, // dashes
    arms(0, 1, 1, 0), arms(0, 2, 1, 0), arms(0, 1, 2, 0), arms(0, 2, 2, 0), // ┌┍┎┏
    arms(0, 0, 1, 1), arms(0, 0, 1, 2), arms(0, 0, 2, 1), arms(0, 0, 2, 2), // ┐┑┒┓
    arms(1, 1, 0, 0), arms(1, 2, 0, 0), arms(2, 1, 0, 0), arms(2, 2, 0, 0), // └┕┖┗
    arms(1, 0, 0, 1), arms(1, 0, 0, 2), arms(2, 0, 0, 1), arms(2, 0, 0, 2), // ┘┙┚┛
    arms(1, 1, 1, 0), arms(1, 2, 1, 0), arms(2, 1, 1, 0), arms(1, 1, 2, 0), // ├┝┞┟
    arms(2, 1, 2, 0), arms(2, 2, 1, 0), arms(1, 2, 2, 0), arms(2, 2, 2, 0), // ┠┡┢┣
    arms(1, 0, 1, 1), arms(1, 0, 1, 2), arms(2, 0, 1, 1), arms(1, 0, 2, 1), // ┤┥┦┧
    arms(2, 0, 2, 1), arms(2, 0, 1, 2), arms(1, 0, 2, 2), arms(2, 0, 2, 2), // ┨┩┪┫
    arms(0, 1, 1, 1), arms(0, 1, 1, 2), arms(0, 2, 1, 1), arms(0, 2, 1, 2), // ┬┭┮┯
    arms(0, 1, 2, 1), arms(0, 1, 2, 2), arms(0, 2, 2, 1), arms(0, 2, 2, 2), // ┰┱┲┳
    arms(1, 1, 0, 1), arms(1, 1, 0, 2), arms(1, 2, 0, 1), arms(1, 2, 0, 2), // ┴┵┶┷
    arms(2, 1, 0, 1), arms(2, 1, 0, 2), arms(2, 2, 0, 1), arms(2, 2, 0, 2), // ┸┹┺┻
    arms(1, 1, 1, 1), arms(1, 1, 1, 2), arms(1, 2, 1, 1), arms(1, 2, 1, 2), // ┼┽┾┿
    arms(2, 1, 1, 1), arms(1, 1, 2, 1), arms(2, 1, 2, 1), arms(2, 1, 1, 2), // ╀╁╂╃
    arms(2, 2, 1, 1), arms(1, 1, 2, 2), arms(1, 2, 2, 1), arms(2, 2, 1, 2), // ╄╅╆╇
    arms(1, 2, 2, 2), arms(2, 1, 2, 2), arms(2, 2, 2, 1), arms(2, 2, 2, 2), // ╈╉╊╋
    0, 0, 0, 0, // dashes
    arms(0, 3, 0, 3), arms(3, 0, 3, 0), arms(0, 3, 1, 0), arms(0, 1, 3, 0), // ═║╒╓
    arms(0, 3, 3, 0), arms(0, 0, 1, 3), arms(0, 0, 3, 1), arms(0, 0, 3, 3), // ╔╕╖╗
    arms(1, 3, 0, 0), arms(3, 1, 0, 0), arms(3, 3, 0, 0), arms(1, 0, 0, 3), // ╘╙╚╛
    arms(3, 0, 0, 1), arms(3, 0, 0, 3), arms(1, 3, 1, 0), arms(3, 1, 3, 0), // ╜╝╞╟
    arms(3, 3, 3, 0), arms(1, 0, 1, 3), arms(3, 0, 3, 1), arms(3, 0, 3, 3), // ╠╡╢╣
    arms(0, 3, 1, 3), arms(0, 1, 3, 1), arms(0, 3, 3, 3), arms(1, 3, 0, 3), // ╤╥╦╧
    arms(3, 1, 0, 1), arms(3, 3, 0, 3), arms(1, 3, 1, 3), arms(3, 1, 3, 1), // ╨╩╪╫
    arms(3, 3, 3, 3), // ╬
    arms(0, 1, 1, 0), arms(0, 0, 1, 1), arms(1, 0, 0, 1), arms(1, 1, 0, 0), // ╭╮╯╰ (as corners)
    0, 0, 0, // diagonals
    arms(0, 0, 0, 1), arms(1, 0, 0, 0), arms(0, 1, 0, 0), arms(0, 0, 1, 0), // ╴╵╶╷
    arms(0, 0, 0, 2), arms(2, 0, 0, 0), arms(0, 2, 0, 0), arms(0, 0, 2, 0), // ╸╹╺╻
    arms(0, 2, 0, 1), arms(1, 0, 2, 0), arms(0, 1, 0, 2), arms(2, 0, 1, 0), // ╼╽╾╿
};
// clang-format on

} // namespace

// Returns whether the character was painted. The table lookups here and in drawBlock have no
// bounds checks of their own, so covers must admit nothing outside U+2500 to U+259F.
bool CellGraphics::draw(QPainter &painter, char32_t character, const QRectF &cell,
                        const QColor &color) {
    if (!covers(character))
        return false;
    // Blocks have to branch off before the lookup, as boxArms ends at U+257F.
    if (character >= 0x2580) {
        drawBlock(painter, character, cell, color);
        return true;
    }
    const std::uint8_t packed = boxArms[character - 0x2500];
    if (packed == 0)
        return false;
    // Line widths in whole pixels from the cell's size; heavy lines are twice as wide.
    const double light = std::max(1.0, std::round(cell.width() / 8));
    // Corners take their directions from the character itself; their table entries serve only to
    // get past the zero test above.
    if (character >= 0x256D && character <= 0x2570)
        drawRoundedCorner(painter, character, cell, color, light);
    else
        drawArms(painter, packed, cell, color, light);
    return true;
}

// The branches test upper bounds only, each relying on the ones before it to have taken the lower
// codes, so their order matters. Whatever passes them all is a quadrant character, from U+2596.
void CellGraphics::drawBlock(QPainter &painter, char32_t character, const QRectF &cell,
                             const QColor &color) {
    const double x = cell.left(), y = cell.top(), w = cell.width(), h = cell.height();
    // Takes edges as fractions of the cell, 0 to 1 from its top left corner, and not a width and
    // height. U+2584 is 4 eighths high, so its top is 1 - 4 / 8 = 0.5 and it fills the lower half.
    auto fill = [&](double left, double top, double right, double bottom) {
        painter.fillRect(QRectF(x + left * w, y + top * h, (right - left) * w, (bottom - top) * h),
                         color);
    };
    if (character == 0x2580) // upper half
        fill(0, 0, 1, 0.5);
    else if (character <= 0x2588) // lower eighths, up to the full block
        fill(0, 1 - (character - 0x2580) / 8.0, 1, 1);
    else if (character <= 0x258F) // left eighths, seven down to one
        fill(0, 0, (0x2590 - character) / 8.0, 1);
    else if (character == 0x2590)
        fill(0.5, 0, 1, 1);
    else if (character <= 0x2593) { // shades
        QColor shade = color;
        // Gives 0.25, 0.5 and 0.75 for U+2591 to U+2593. The value replaces the colour's own alpha
        // and is not multiplied with it.
        shade.setAlphaF(0.25 * (character - 0x2590));
        painter.fillRect(cell, shade);
    } else if (character == 0x2594)
        fill(0, 0, 1, 0.125);
    else if (character == 0x2595)
        fill(0.875, 0, 1, 1);
    else {
        // Quadrants: upper left, upper right, lower left, lower right.
        static constexpr std::uint8_t quadrants[] = {0b0100, 0b1000, 0b0001, 0b1101, 0b1001,
                                                     0b0111, 0b1011, 0b0010, 0b0110, 0b1110};
        // One bit for each quarter, from the lowest: upper left, upper right, lower left, lower
        // right. U+2599 is entry 3, 0b1101, which fills every quarter but the upper right.
        const std::uint8_t q = quadrants[character - 0x2596];
        if (q & 0b0001)
            fill(0, 0, 0.5, 0.5);
        if (q & 0b0010)
            fill(0.5, 0, 1, 0.5);
        if (q & 0b0100)
            fill(0, 0.5, 0.5, 1);
        if (q & 0b1000)
            fill(0.5, 0.5, 1, 1);
    }
}

void CellGraphics::drawRoundedCorner(QPainter &painter, char32_t character, const QRectF &cell,
                                     const QColor &color, double light) {
    // Straight to the cell's edges, a curve through the centre.
    const double x = cell.left(), y = cell.top(), w = cell.width(), h = cell.height();
    // The same centring as in drawArms, so a corner lines up with the straight light lines of
    // neighbouring cells.
    const double cx = x + std::floor((w - light) / 2), cy = y + std::floor((h - light) / 2);
    // A pen stroke is centred on its path while a filled rectangle starts at its edge, so the path
    // is moved by half a line. In a cell 9 wide with light 1, cx is 4 and mx 4.5, and the stroke
    // covers 4 to 5 just as a filled arm does.
    const double mx = cx + light / 2, my = cy + light / 2, r = std::min(w, h) / 2;
    const double sx = character == 0x256D || character == 0x2570 ? 1 : -1; // right arm
    const double sy = character == 0x256D || character == 0x256E ? 1 : -1; // down arm
    // Runs from the top or bottom edge towards the centre, bends with the centre as control point,
    // and leaves by the side. For ╭ in a 9 by 18 cell with light 1 that is (4.5, 18), (4.5, 13), a
    // curve to (9, 8.5), and a last line of no length, as r is already half the width.
    QPainterPath path(QPointF(mx, sy > 0 ? y + h : y));
    path.lineTo(mx, my + sy * r);
    path.quadTo(QPointF(mx, my), QPointF(mx + sx * r, my));
    path.lineTo(sx > 0 ? x + w : x, my);
    // The hint, pen and brush are set for this path only; restoring keeps them from the caller's
    // later drawing. The flat cap ends the stroke at the cell's edge.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, light, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// Paints each arm as rectangles from the cell's edge to the centre. fillRect uses neither the
// painter's pen nor its brush, so there is no state to save here.
void CellGraphics::drawArms(QPainter &painter, std::uint8_t packed, const QRectF &cell,
                            const QColor &color, double light) {
    const double x = cell.left(), y = cell.top(), w = cell.width(), h = cell.height();
    const double cx = x + std::floor((w - light) / 2), cy = y + std::floor((h - light) / 2);
    auto arm = [&](int direction, int weight) {
        if (weight == 0)
            return;
        const double t = weight == 2 ? 2 * light : light;
        // Moves a heavy line back to sit about the light one while staying on whole pixels: with
        // light 2 it is 4 wide and starts 1 before cx. With light 1 the offset is 0 and the extra
        // pixel falls to the right or below.
        const double offset = weight == 2 ? std::floor(light / 2) : 0;
        // Double lines: two light lines a light width apart on each side of the centre line.
        const std::vector<double> lines =
            weight == 3 ? std::vector<double>{-light, light} : std::vector<double>{0};
        for (const double shift : lines) {
            const double lx = cx - offset + shift, ly = cy - offset + shift;
            switch (direction) {
            case 0: // up
                // Arms reach across the centre by their own thickness instead of stopping at it.
                // In ┘ with light 1 the up and left arms both cover the pixel at (cx, cy), so the
                // corner has no notch.
                painter.fillRect(QRectF(lx, y, t, ly + t - y), color);
                break;
            case 1: // right
                painter.fillRect(QRectF(lx, ly, x + w - lx, t), color);
                break;
            case 2: // down
                painter.fillRect(QRectF(lx, ly, t, y + h - ly), color);
                break;
            default: // left
                painter.fillRect(QRectF(x, ly, lx + t - x, t), color);
                break;
            }
        }
    };
    // Unpacks in the order that arms packed: 25 gives 1 for up, 2 for right, 1 for down and 0 for
    // left, and a 0 arm paints nothing.
    for (int direction = 0; direction < 4; ++direction)
        arm(direction, (packed >> (2 * direction)) & 3);
}

} // namespace corvane::ui
