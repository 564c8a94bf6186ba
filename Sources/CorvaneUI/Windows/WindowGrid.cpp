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

int preferredRows(int shown) {
    if (shown < 4)
        return 1;
    return shown <= 8 ? 2 : 3;
}

} // namespace

WindowGrid WindowGrid::layout(int count, Rect area, Size minimum) {
    if (count < 1 || area.width < 1 || area.height < 1)
        return {};
    const int fittingColumns =
        std::max(1, static_cast<int>(std::floor(area.width / std::max(1.0, minimum.width))));
    const int fittingRows =
        std::max(1, static_cast<int>(std::floor(area.height / std::max(1.0, minimum.height))));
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
    const double maxY = area.y + area.height;
    for (int row = 0; row < rows; ++row) {
        const double top = maxY - whole(area.height * row / rows);
        const double bottom = maxY - whole(area.height * (row + 1) / rows);
        const int inRow = row == rows - 1 ? shown - columns * (rows - 1) : columns;
        for (int cell = 0; cell < inRow; ++cell) {
            const double left = area.x + whole(area.width * cell / inRow);
            const double right = area.x + whole(area.width * (cell + 1) / inRow);
            grid.cells.push_back({left, bottom, right - left, top - bottom});
        }
    }
    return grid;
}

std::string WindowGrid::notice(int placed, int notOpened, int left) {
    std::vector<std::string> parts;
    if (notOpened > 0)
        parts.push_back(notOpened == 1 ? "1 session was not opened"
                                       : std::to_string(notOpened) + " sessions were not opened");
    if (left > 0)
        parts.push_back(left == 1 ? "1 window was left where it was"
                                  : std::to_string(left) + " windows were left where they were");
    if (parts.empty())
        return {};
    std::string joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += " and " + parts[i];
    return "Only " + std::to_string(placed) + " windows fit on this display: " + joined + ".";
}

} // namespace corvane::ui
