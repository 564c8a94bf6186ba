#pragma once

#include <string>
#include <vector>

namespace corvane::ui {

// Windows laid out on one display: cells that tile the usable area with no margins, in bottom-left
// coordinates (y upwards), row by row from the top row down, left to right. Converted to the
// screen's own coordinates only at the edge.
struct WindowGrid {
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Rect &) const = default;
    };
    struct Size {
        double width = 0;
        double height = 0;
    };

    int columns = 0;
    int rows = 0;
    std::vector<Rect> cells;
    // How many of the requested windows did not fit.
    int leftOver = 0;

    bool operator==(const WindowGrid &) const = default;

    // `count` windows in `area`, none smaller than `minimum`.
    static WindowGrid layout(int count, Rect area, Size minimum);

    // "Only 6 windows fit on this display: 2 sessions were not opened and 1 window was left where
    // it was."; empty when everything fitted.
    static std::string notice(int placed, int notOpened, int left);
};

} // namespace corvane::ui
