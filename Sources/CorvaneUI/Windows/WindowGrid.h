#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace corvane::ui {

// Windows laid out on one display: cells that tile the usable area with no margins, row by row
// from the top row down, each row left to right. Rectangles are in Qt's screen coordinates (origin
// at the top left, y downwards), so the top row starts at the area's top edge.
struct WindowGrid {
    // The number of cells in a full row.
    int columns = 0;
    int rows = 0;
    // One cell per window placed.
    std::vector<QRectF> cells;
    // How many of the requested windows did not fit.
    int leftOver = 0;

    bool operator==(const WindowGrid &) const = default;

    static const WindowGrid &empty();

    // `count` windows in `area`, none smaller than `minimum`.
    static WindowGrid layout(int count, const QRectF &area, const QSizeF &minimum);
    // The rows a count of windows would like: one below four, two up to eight, three from nine.
    static int preferredRows(int count);
};

} // namespace corvane::ui
