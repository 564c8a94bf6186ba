#pragma once

#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "Support/TmuxPaneCapture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace corvane::testing {

// What the eye sees differ between a pane's screen and tmux's capture of its pane: the size,
// every cell's characters and width, its attributes (the underline's style aside, which tmux
// gives a terminal without styled underlines as a plain one) and colours, the cursor's place and
// whether it shows. A blank shows no boldness, italics or blinking, and no foreground unless
// reversed. Absent when nothing differs, else the first difference.
class PaneDifference {
public:
    static std::optional<std::string> between(const ui::VtScreen &screen,
                                              const TmuxPaneCapture &captured) {
        if (screen.columns() != captured.columns || screen.rows() != captured.rows)
            return "the pane is " + std::to_string(screen.columns()) + "x" +
                   std::to_string(screen.rows()) + ", tmux's pane " +
                   std::to_string(captured.columns) + "x" + std::to_string(captured.rows);
        for (int r = 0; r < screen.rows(); ++r) {
            const ui::TerminalRow row = screen.screenRow(r);
            const auto &held = captured.cells[static_cast<std::size_t>(r)];
            for (int c = 0; c < screen.columns(); ++c) {
                const auto column = static_cast<std::size_t>(c);
                if (const auto what = ofCell(row, column, held[column]))
                    return "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " +
                           *what;
            }
        }
        const ui::VtScreen::Cursor cursor = screen.cursor();
        // tmux tells a cursor that waits to wrap one past the last column, where a terminal
        // shows it on the last. After a wide character that ends the row, the pane keeps it on
        // the character's first cell, where it is drawn over both: over the last column too.
        int column = std::min(captured.cursorColumn, captured.columns - 1);
        if (captured.cursorColumn >= captured.columns && cursor.row == captured.cursorRow &&
            cursor.column == column - 1 &&
            screen.screenRow(cursor.row).cells[static_cast<std::size_t>(cursor.column)].width == 2)
            column = cursor.column;
        if (cursor.row != captured.cursorRow || cursor.column != column)
            return "the pane's cursor stands at " + std::to_string(cursor.column) + "," +
                   std::to_string(cursor.row) + ", tmux's at " +
                   std::to_string(captured.cursorColumn) + "," + std::to_string(captured.cursorRow);
        if (cursor.visible != captured.cursorVisible)
            return std::string("the pane's cursor is ") + (cursor.visible ? "shown" : "hidden") +
                   ", tmux's is not";
        return std::nullopt;
    }

private:
    static std::optional<std::string> ofCell(const ui::TerminalRow &row, std::size_t column,
                                             const TmuxPaneCapture::Cell &held) {
        const ui::TerminalCell &cell = row.cells[column];
        if ((cell.width == 0) != (held.width == 0))
            return held.width == 0
                       ? std::string("tmux holds the second half of a wide character")
                       : std::string("the pane holds the second half of a wide character");
        if (cell.width == 0)
            return std::nullopt;
        const std::u32string characters = blankAsNothing(row.charactersAt(column));
        const std::u32string expected = blankAsNothing(held.characters);
        if (characters != expected)
            return "the pane shows " + shown(characters) + ", tmux holds " + shown(expected);
        if (cell.width != held.width)
            return "the pane shows it " + std::to_string(cell.width) + " wide, tmux holds it " +
                   std::to_string(held.width) + " wide";
        // Blank, in a colour the capture does not tell.
        if (!held.captured)
            return std::nullopt;
        const ui::CellAttributes &a = cell.attrs;
        const ui::CellAttributes &b = held.attrs;
        const bool blank = characters.empty();
        if (a.reverse != b.reverse || (a.underline != 0) != (b.underline != 0) ||
            a.strike != b.strike ||
            (!blank && (a.bold != b.bold || a.italic != b.italic || a.blink != b.blink)))
            return "the pane shows " + shown(characters) + " in other attributes than tmux's (" +
                   look(a, cell.fg, cell.bg) + " against " + look(b, held.fg, held.bg) + ")";
        if (cell.bg != held.bg || ((!blank || a.reverse) && cell.fg != held.fg))
            return "the pane shows " + shown(characters) + " in other colours than tmux's (" +
                   look(a, cell.fg, cell.bg) + " against " + look(b, held.fg, held.bg) + ")";
        return std::nullopt;
    }

    static std::u32string blankAsNothing(std::u32string characters) {
        return characters == U" " ? std::u32string() : characters;
    }

    static std::string shown(const std::u32string &characters) {
        return characters.empty() ? "nothing" : "\"" + ui::utf8::encode(characters) + "\"";
    }

    static std::string colour(const ui::CellColor &color) {
        switch (color.kind) {
        case ui::CellColor::Kind::standard:
            return "default";
        case ui::CellColor::Kind::indexed:
            return std::to_string(color.index);
        case ui::CellColor::Kind::rgb:
            return std::to_string(color.red) + "/" + std::to_string(color.green) + "/" +
                   std::to_string(color.blue);
        }
        return "?";
    }

    static std::string look(const ui::CellAttributes &a, const ui::CellColor &fg,
                            const ui::CellColor &bg) {
        std::string out = "fg " + colour(fg) + ", bg " + colour(bg);
        for (const auto &[on, name] :
             {std::pair{a.bold, "bold"}, std::pair{a.italic, "italic"},
              std::pair{a.underline != 0, "underline"}, std::pair{a.blink, "blink"},
              std::pair{a.reverse, "reverse"}, std::pair{a.strike, "strike"}})
            if (on)
                out += std::string(", ") + name;
        return out;
    }
};

} // namespace corvane::testing
