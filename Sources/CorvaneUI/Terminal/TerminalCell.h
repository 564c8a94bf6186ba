#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane::ui {

// A colour as the program set it; resolved against the theme only when painted, so that a theme
// change needs nothing but a repaint.
struct CellColor {
    enum class Kind : std::uint8_t { standard, indexed, rgb };
    Kind kind = Kind::standard;
    std::uint8_t index = 0;
    std::uint8_t red = 0, green = 0, blue = 0;

    static CellColor indexed(std::uint8_t index) { return {Kind::indexed, index, 0, 0, 0}; }
    static CellColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::rgb, 0, r, g, b};
    }
    bool operator==(const CellColor &) const = default;
};

// One byte, so that a cell stays small: a screen's rows and the scrollback copy and blank cells
// by the thousand a second under a flood of output.
struct CellAttributes {
    bool bold : 1 = false;
    bool italic : 1 = false;
    std::uint8_t underline : 2 = 0; // 0 none, 1 single, 2 double, 3 curly
    bool blink : 1 = false;
    bool reverse : 1 = false;
    bool strike : 1 = false;
    bool conceal : 1 = false;
    bool operator==(const CellAttributes &) const = default;
};

// One cell of the grid. `ch` 0 is a cell nothing was written to; `width` is 2 for the first half
// of a wide character and 0 for its second half. Characters combined onto the base one sit in
// the row's `clusters`, and the target of a link the program wrote the cell under (OSC 8) in the
// row's `links`, so that a plain cell stays small.
struct TerminalCell {
    char32_t ch = 0;
    std::uint16_t cluster = 0; // 1 + index into TerminalRow::clusters; 0 when none
    std::uint16_t link = 0;    // 1 + index into TerminalRow::links; 0 when none
    std::uint8_t width = 1;
    CellAttributes attrs;
    CellColor fg;
    CellColor bg;

    bool sameLook(const TerminalCell &other) const {
        return attrs == other.attrs && fg == other.fg && bg == other.bg;
    }
};
static_assert(sizeof(TerminalCell) <= 20, "a cell is copied by the thousand under a flood");
static_assert(std::is_trivially_copyable_v<TerminalCell>, "rows of cells are copied as bytes");

// One row of the screen or of the scrollback. `wrapped` marks a row that continues the one
// above it (the program's text ran over the right edge), so that selection and search join them.
struct TerminalRow {
    std::vector<TerminalCell> cells;
    std::vector<std::u32string> clusters;
    std::vector<std::string> links;
    bool wrapped = false;
    // The program ended this row with a carriage return or line feed: the next row is not its
    // continuation even when this one is filled to the edge.
    bool endedHard = false;

    // The characters of one cell (base and combining), empty for an unwritten cell or the second
    // half of a wide one.
    std::u32string charactersAt(std::size_t column) const;
    // The target of the link a cell belongs to; empty when it belongs to none. It points into
    // the row, so it is not asked of a row that is about to go.
    std::string_view linkAt(std::size_t column) const &;
    std::string_view linkAt(std::size_t column) const && = delete;
    // The row's text as UTF-8, unwritten cells as spaces, trailing blanks removed.
    std::string text() const;
    // Whether the last cell holds a character: a row filled to the edge.
    bool reachesEdge(std::size_t columns) const;
    // Whether the row after this one continues it.
    bool continuesOnNextRow(std::size_t columns) const {
        return !endedHard && reachesEdge(columns);
    }
};

} // namespace corvane::ui
