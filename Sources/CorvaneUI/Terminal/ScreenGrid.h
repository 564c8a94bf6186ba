#pragma once

#include "CorvaneUI/Terminal/TerminalCell.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The cells of one screen buffer (main or alternate), kept as whole rows reached through an
// order of row slots, so that a scroll moves no cells: a line feed at the bottom of the screen or
// of a scrolling region turns that part of the order by one slot and blanks the row coming in,
// however wide the screen.
//
// Widths are kept as written: a wide character's cell holds 2 and the cell after it 0. Reading
// a row (`shownRow`, `keptRow`) shows a half that a character written over the other one left
// behind blank. Every position and rectangle is clipped to the grid, so no request reaches
// outside it.
class ScreenGrid {
public:
    // A rectangle of cells, ends exclusive.
    struct Rect {
        int top = 0;
        int bottom = 0;
        int left = 0;
        int right = 0;
    };

    ScreenGrid(int rows, int columns, const TerminalCell &blank);

    int rows() const { return static_cast<int>(rows_.size()); }
    const TerminalRow &row(int index) const { return rows_[slot(index)]; }
    // Marks whether the program ended the row (see TerminalRow::endedHard).
    void setEndedHard(int index, bool ended) { rowAt(index).endedHard = ended; }

    // Writes one character (its base and combining characters, at most `count`) in `pen`'s look,
    // as part of the link to `link` when that is not empty.
    void put(int row, int column, const char32_t *characters, std::size_t count, int width,
             const TerminalCell &pen, bool guarded, std::string_view link = {}) {
        // Nearly every character written is one narrow one, unlinked and unguarded: stored in
        // place, with nothing else to look after.
        if (count == 1 && width == 1 && link.empty() && !guarded && guarded_.empty() &&
            static_cast<std::size_t>(row) < order_.size() &&
            static_cast<unsigned>(column) < static_cast<unsigned>(columns_)) {
            const std::size_t at = slot(row);
            TerminalCell &cell = rows_[at].cells[static_cast<std::size_t>(column)];
            cell.ch = characters[0];
            cell.cluster = 0;
            cell.link = 0;
            cell.width = 1;
            cell.attrs = pen.attrs;
            cell.fg = pen.fg;
            cell.bg = pen.bg;
            wrote(at, static_cast<std::size_t>(column) + 1);
            return;
        }
        putAny(row, column, characters, count, width, pen, guarded, link);
    }
    // Writes printable ASCII, one narrow unguarded character per byte, from `column` on in
    // `pen`'s look (linked to `link` when that is not empty); what passes the row's end is left.
    void putText(int row, int column, std::string_view ascii, const TerminalCell &pen,
                 std::string_view link = {});
    // Blanks the cells in `pen`'s look; `selective` spares guarded cells.
    void erase(Rect rect, bool selective, const TerminalCell &pen);
    // Scrolls whole rows `top`..`bottom` up by `count` (down when negative), blanking the rows
    // that come in. The rows leaving are not kept.
    void scrollRows(int top, int bottom, int count, const TerminalCell &pen);
    // Copies the cells of `from` to the same-sized `to` (they may overlap).
    void moveCells(Rect to, Rect from);
    // New size; rows go or come at the bottom, cells at the right, new ones blank in `pen`.
    void resize(int rows, int columns, const TerminalCell &pen);
    // Replaces a row with one that came back from the scrollback, cut or padded to the width.
    void setRow(int index, TerminalRow row);

    // Whether the row holds no character from `column` on.
    bool blankFrom(int row, int column) const;
    // A copy of the row as it shows: widths derived, `reversed` flipping every cell's reverse.
    TerminalRow shownRow(int index, bool reversed) const;
    // Writes into `out` (in its storage) the row as the scrollback keeps it: as shown, without
    // the trailing unwritten cells and the combined characters no cell uses.
    void keptRow(int index, bool reversed, TerminalRow &out) const;

private:
    void putAny(int row, int column, const char32_t *characters, std::size_t count, int width,
                const TerminalCell &pen, bool guarded, std::string_view link);
    std::size_t slot(int index) const { return order_[static_cast<std::size_t>(index)]; }
    TerminalRow &rowAt(int index) { return rows_[slot(index)]; }
    // What the grid knows of a slot's row without looking at its cells: from where on they are
    // copies of one cell, as a blanked row is past what was written since (so that blanking it
    // again writes only up to there, and the scrollback keeps it without looking through its
    // blank end), and whether every cell is one narrow character naming no cluster or link.
    struct RowNotes {
        std::size_t blankFrom = 0;
        TerminalCell blank;
        bool onlyNarrow = true;
    };
    // Cells up to `end` of the slot's row may now hold anything narrow and plain.
    void wrote(std::size_t slot, std::size_t end) {
        RowNotes &notes = notes_[slot];
        if (end > notes.blankFrom)
            notes.blankFrom = end;
    }
    // Cells `left` to the end of the slot's row (all of them up to `right` when that is not the
    // end) are now copies of `blank`.
    void blanked(std::size_t slot, std::size_t left, std::size_t right, const TerminalCell &blank);
    // Learns the slot's notes from its row, when the row changed other than cell by cell.
    void noteRow(std::size_t slot);
    // Most programs guard no cell, so the usual write only looks whether any is.
    void setGuarded(int row, int column, bool guarded) {
        if (guarded || !guarded_.empty())
            storeGuarded(row, column, guarded);
    }
    void storeGuarded(int row, int column, bool guarded);
    bool isGuarded(int row, int column) const;
    void clearGuarded(int row);
    Rect clip(Rect rect) const;
    void blankCell(TerminalCell &cell, const TerminalCell &pen) const;
    void blankRow(std::size_t slot, const TerminalCell &pen);
    // Stores combined characters in the row, dropping unused ones once they pile up.
    std::uint16_t addCluster(TerminalRow &row, std::u32string characters);
    // Stores a link target in the row (once however many cells share it), dropping unused ones
    // once they pile up.
    std::uint16_t addLink(TerminalRow &row, std::string_view target) const;

    int columns_;
    // The rows by slot; the screen's row `i` is `rows_[order_[i]]`.
    std::vector<TerminalRow> rows_;
    std::vector<std::uint32_t> order_;
    // Per slot, as the rows.
    std::vector<RowNotes> notes_;
    // Whether a cell is spared by a selective erase, per slot; empty until a program guards its
    // first cell, as few ever do.
    std::vector<std::vector<bool>> guarded_;
};

} // namespace corvane::ui
