#pragma once

#include "CorvaneUI/Terminal/TerminalCell.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::ui {

// What one paint of a terminal shows, copied while the screen is held so that painting runs
// without it.
struct TerminalFrame {
    std::vector<TerminalRow> rows; // the visible rows, top first
    std::int64_t firstLine = 0;    // the absolute line of the first
    int columns = 0;
    TerminalPalette palette;
    bool reversed = false;
    VtScreen::Cursor cursor;
    int cursorRow = -1; // in `rows`; -1 when it does not show

    // Copies the rows shown from line `top` (an index into the screen's lines) on.
    void capture(const VtScreen &screen, std::size_t top);
};

} // namespace corvane::ui
