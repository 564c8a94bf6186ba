/*
 * Works out how many windows of a minimum size fit an area and cuts the area into that many cells.
 * layout() caps the count by what fits, starts from preferredRows() and adds rows while there are
 * more columns than fit, then spreads each row over the full width. It keeps no state between
 * calls.
 */
#include "CorvaneUI/Windows/WindowGrid.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// Whole points, halves away from zero.
double whole(double value) {
    return std::round(value);
}

} // namespace

const WindowGrid &WindowGrid::empty() {
    static const WindowGrid none;
    return none;
}

int WindowGrid::preferredRows(int count) {
    if (count < 4)
        return 1;
    return count <= 8 ? 2 : 3;
}

WindowGrid WindowGrid::layout(int count, const QRectF &area, const QSizeF &minimum) {
    if (count < 1 || area.width() < 1 || area.height() < 1)
        return empty();
    // At least one column and one row count as fitting, so an area below the minimum still gets a
    // cell; the inner max avoids dividing by zero.
    const int fittingColumns =
        std::max(1, static_cast<int>(std::floor(area.width() / std::max(1.0, minimum.width()))));
    const int fittingRows =
        std::max(1, static_cast<int>(std::floor(area.height() / std::max(1.0, minimum.height()))));
    const int shown = std::min(fittingColumns * fittingRows, count);

    int rows = shown < 4 ? 1 : std::min(preferredRows(shown), fittingRows);
    int columns = ceilDiv(shown, rows);
    while (columns > fittingColumns && rows < fittingRows) {
        ++rows;
        columns = ceilDiv(shown, rows);
    }
    rows = ceilDiv(shown, columns);

    WindowGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.leftOver = count - shown;
    // Edges are rounded offsets from the area's edges, so neighbours share them exactly.
    for (int row = 0; row < rows; ++row) {
        const double top = area.top() + whole(area.height() * row / rows);
        const double bottom = area.top() + whole(area.height() * (row + 1) / rows);
        // The last row spreads the remainder in wider cells: 5 windows in 3 columns give rows of 3
        // and 2.
        const int inRow = row == rows - 1 ? shown - columns * (rows - 1) : columns;
        for (int cell = 0; cell < inRow; ++cell) {
            // A width of 1000 in 3 cells gives the offsets 0, 333, 667 and 1000.
            const double left = area.left() + whole(area.width() * cell / inRow);
            const double right = area.left() + whole(area.width() * (cell + 1) / inRow);
            grid.cells.emplace_back(left, top, right - left, bottom - top);
        }
    }
    return grid;
}

} // namespace corvane::ui
