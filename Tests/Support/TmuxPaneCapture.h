#pragma once

#include "CorvaneUI/Terminal/TerminalCell.h"
#include "CorvaneUI/Terminal/Utf8.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <wchar.h>

namespace corvane::testing {

// What tmux holds for a pane, read back from it: the rows of `capture-pane -p -e -N` laid out in
// cells as tmux lays them, and the pane's size and cursor from `display -p`.
struct TmuxPaneCapture {
    struct Cell {
        // The base character and the marks tmux joined to it; empty for a cell nothing was
        // written to, and for the second half of a wide character (`width` 0).
        std::u32string characters;
        int width = 1;
        ui::CellAttributes attrs;
        ui::CellColor fg;
        ui::CellColor bg;
        // The capture gave the cell. It leaves out those after the last one written in a row,
        // also those cleared in a colour (on a terminal that erases in the current background,
        // as tmux takes the view's to do): blank, in a colour the capture does not tell.
        bool captured = false;
    };
    using Row = std::vector<Cell>;

    int columns = 0;
    int rows = 0;
    int cursorColumn = 0;
    int cursorRow = 0;
    bool cursorVisible = true;
    std::vector<Row> cells;

    // The format `display -p` is asked for, whose answer `readState` reads.
    static constexpr const char *stateFormat =
        "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag}";

    // The answer to `stateFormat`; false when it is not one.
    bool readState(std::string_view answer) {
        int values[5] = {};
        std::size_t at = 0;
        for (int &value : values) {
            while (at < answer.size() && answer[at] == ' ')
                ++at;
            const std::size_t start = at;
            value = 0;
            while (at < answer.size() && answer[at] >= '0' && answer[at] <= '9')
                value = value * 10 + (answer[at++] - '0');
            if (at == start)
                return false;
        }
        columns = values[0];
        rows = values[1];
        cursorColumn = values[2];
        cursorRow = values[3];
        cursorVisible = values[4] != 0;
        return true;
    }

    // Lays out the output of `capture-pane -p -e -N`: one line per row, the style sequences tmux
    // writes between cells (their effect carries over from one line to the next, as tmux writes
    // them), every character at the width tmux gives it (the C library's, as tmux asks it).
    // Cells past the last one written in a row are left out by tmux; they are blank and not
    // `captured` here.
    void readRows(std::string_view captured) {
        static const bool localeSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        (void)localeSet;
        cells.assign(static_cast<std::size_t>(rows), Row(static_cast<std::size_t>(columns)));
        Cell pen;
        std::size_t row = 0;
        std::size_t column = 0;
        const std::u32string text = ui::utf8::decode(captured);
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char32_t c = text[at];
            if (c == U'\n') {
                ++row;
                column = 0;
                continue;
            }
            if (c == 0x1b && at + 1 < text.size() && text[at + 1] == U'[') {
                std::size_t end = at + 2;
                while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e))
                    ++end;
                if (end < text.size() && text[end] == U'm')
                    applyStyle(text.substr(at + 2, end - at - 2), pen);
                at = end;
                continue;
            }
            if (row >= cells.size())
                continue;
            Row &cellsOfRow = cells[row];
            const int width = ::wcwidth(static_cast<wchar_t>(c));
            if (width <= 0) {
                // A mark joins the character before it.
                if (column > 0) {
                    std::size_t base = column - 1;
                    while (base > 0 && cellsOfRow[base].width == 0)
                        --base;
                    cellsOfRow[base].characters += c;
                }
                continue;
            }
            if (column + static_cast<std::size_t>(width) > cellsOfRow.size())
                continue;
            Cell cell = pen;
            cell.characters = std::u32string(1, c);
            cell.width = width;
            cell.captured = true;
            cellsOfRow[column] = cell;
            if (width == 2) {
                Cell half = pen;
                half.width = 0;
                half.captured = true;
                cellsOfRow[column + 1] = half;
            }
            column += static_cast<std::size_t>(width);
        }
    }

private:
    // A colour code of the foreground's (`base` 30) or the background's (40): the eight colours,
    // their bright ones (`base` + 60), one given in the parameters that follow (`base` + 8, read
    // by `given`) and the default (`base` + 9). False for any other code.
    template <typename Given>
    static bool takeColour(int code, int base, Given &given, ui::CellColor &target) {
        if (code >= base && code <= base + 7)
            target = ui::CellColor::indexed(static_cast<std::uint8_t>(code - base));
        else if (code >= base + 60 && code <= base + 67)
            target = ui::CellColor::indexed(static_cast<std::uint8_t>(code - base - 60 + 8));
        else if (code == base + 8)
            given(target);
        else if (code == base + 9)
            target = {};
        else
            return false;
        return true;
    }

    // One SGR sequence's parameters (between "ESC [" and "m") applied to the pen.
    static void applyStyle(std::u32string_view parameters, Cell &pen) {
        std::vector<std::vector<int>> groups(1, std::vector<int>(1, 0));
        for (const char32_t c : parameters) {
            if (c == U';')
                groups.push_back(std::vector<int>(1, 0));
            else if (c == U':')
                groups.back().push_back(0);
            else if (c >= U'0' && c <= U'9')
                groups.back().back() = groups.back().back() * 10 + static_cast<int>(c - U'0');
        }
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const std::vector<int> &group = groups[i];
            const int code = group[0];
            auto color = [&](ui::CellColor &target) {
                // "38;5;n", "38;2;r;g;b", or the same with colons.
                std::vector<int> rest(group.begin() + 1, group.end());
                if (rest.empty())
                    while (i + 1 < groups.size() && rest.size() < 4) {
                        rest.push_back(groups[++i][0]);
                        if (rest.size() == 2 && rest[0] == 5)
                            break;
                    }
                if (rest.size() >= 2 && rest[0] == 5)
                    target = ui::CellColor::indexed(static_cast<std::uint8_t>(rest[1]));
                else if (rest.size() >= 4 && rest[0] == 2)
                    target = ui::CellColor::rgb(static_cast<std::uint8_t>(rest[rest.size() - 3]),
                                                static_cast<std::uint8_t>(rest[rest.size() - 2]),
                                                static_cast<std::uint8_t>(rest[rest.size() - 1]));
            };
            if (code == 0) {
                pen = Cell{};
            } else if (code == 1) {
                pen.attrs.bold = true;
            } else if (code == 3) {
                pen.attrs.italic = true;
            } else if (code == 4) {
                pen.attrs.underline =
                    static_cast<std::uint8_t>(group.size() > 1 ? std::min(group[1], 3) : 1);
            } else if (code == 5) {
                pen.attrs.blink = true;
            } else if (code == 7) {
                pen.attrs.reverse = true;
            } else if (code == 8) {
                pen.attrs.conceal = true;
            } else if (code == 9) {
                pen.attrs.strike = true;
            } else if (code == 58) {
                // The underline's colour: the pane keeps none.
                ui::CellColor ignored;
                color(ignored);
            } else if (!takeColour(code, 30, color, pen.fg)) {
                takeColour(code, 40, color, pen.bg);
            }
        }
    }
};

} // namespace corvane::testing
