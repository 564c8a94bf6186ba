#include "CorvaneUI/Terminal/ScreenGrid.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace corvane::ui {

namespace {

// Sets `count` cells to `value` in doubling blocks: a cell's bit-fields made the plain loop copy
// it through the stack at every step.
void fillCells(TerminalCell *cells, std::size_t count, const TerminalCell &value) {
    if (count == 0)
        return;
    cells[0] = value;
    for (std::size_t filled = 1; filled < count; filled *= 2)
        std::memcpy(cells + filled, cells, std::min(filled, count - filled) * sizeof(TerminalCell));
}

// Whether two cells are the same, byte for byte.
bool sameCell(const TerminalCell &a, const TerminalCell &b) {
    return std::memcmp(&a, &b, sizeof(TerminalCell)) == 0;
}

// Whether the scrollback leaves the cell out at the end of a row: nothing was written to it and
// it shows the default background the default way round (`reversed` when the screen is).
bool unwrittenCell(const TerminalCell &cell, bool reversed) {
    return cell.ch == 0 && cell.width != 0 && cell.bg.kind == CellColor::Kind::standard &&
           cell.attrs.reverse == reversed;
}

// Whether every cell is one narrow character naming no cluster or link, as a row of plain text
// is: kept as it stands.
bool allNarrowAndPlain(const TerminalCell *cells, std::size_t count) {
    unsigned odd = 0;
    for (std::size_t c = 0; c < count; ++c)
        odd |= (cells[c].width ^ 1u) | cells[c].cluster | cells[c].link;
    return odd == 0;
}

// How a cell of a row shows: 2 for a wide character with both halves, 0 for its second half,
// 1 for anything else, and -1 for a half that a character written over the other one left
// behind, which shows blank, as terminals (and tmux) blank it.
int shownWidth(const std::vector<TerminalCell> &cells, std::size_t c) {
    if (cells[c].width == 0)
        return c > 0 && cells[c - 1].width == 2 ? 0 : -1;
    if (cells[c].width == 2)
        return c + 1 < cells.size() && cells[c + 1].width == 0 ? 2 : -1;
    return 1;
}

} // namespace

ScreenGrid::ScreenGrid(int rows, int columns, const TerminalCell &blank)
    : columns_(std::max(columns, 1)) {
    resize(rows, columns, blank);
}

void ScreenGrid::storeGuarded(int row, int column, bool guarded) {
    if (guarded_.empty())
        guarded_.assign(rows_.size(), std::vector<bool>(static_cast<std::size_t>(columns_)));
    guarded_[slot(row)][static_cast<std::size_t>(column)] = guarded;
}

bool ScreenGrid::isGuarded(int row, int column) const {
    return !guarded_.empty() && guarded_[slot(row)][static_cast<std::size_t>(column)];
}

void ScreenGrid::clearGuarded(int row) {
    if (!guarded_.empty())
        guarded_[slot(row)].assign(static_cast<std::size_t>(columns_), false);
}

ScreenGrid::Rect ScreenGrid::clip(Rect rect) const {
    rect.top = std::clamp(rect.top, 0, rows());
    rect.bottom = std::clamp(rect.bottom, rect.top, rows());
    rect.left = std::clamp(rect.left, 0, columns_);
    rect.right = std::clamp(rect.right, rect.left, columns_);
    return rect;
}

void ScreenGrid::blankCell(TerminalCell &cell, const TerminalCell &pen) const {
    cell = TerminalCell{};
    cell.attrs = pen.attrs;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
}

void ScreenGrid::blankRow(std::size_t slot, const TerminalCell &pen) {
    TerminalCell blank;
    blankCell(blank, pen);
    TerminalRow &row = rows_[slot];
    row.cells.resize(static_cast<std::size_t>(columns_));
    // Past what was written since it was last blanked the row holds copies of that blank, most
    // often this one.
    const RowNotes &notes = notes_[slot];
    const std::size_t stale = sameCell(notes.blank, blank)
                                  ? std::min(notes.blankFrom, row.cells.size())
                                  : row.cells.size();
    fillCells(row.cells.data(), stale, blank);
    notes_[slot] = RowNotes{0, blank, true};
    row.clusters.clear();
    row.links.clear();
    row.wrapped = false;
    row.endedHard = false;
}

std::uint16_t ScreenGrid::addCluster(TerminalRow &row, std::u32string characters) {
    if (row.clusters.size() >= static_cast<std::size_t>(columns_)) {
        // Overwritten cells leave their clusters behind; keep only those still in use.
        // Cells moved within the row may share one.
        std::vector<std::u32string> kept;
        std::vector<std::uint16_t> moved(row.clusters.size(), 0);
        for (TerminalCell &cell : row.cells) {
            if (cell.cluster == 0 || cell.cluster > row.clusters.size()) {
                cell.cluster = 0;
                continue;
            }
            std::uint16_t &to = moved[cell.cluster - 1u];
            if (to == 0) {
                kept.push_back(std::move(row.clusters[cell.cluster - 1u]));
                to = static_cast<std::uint16_t>(kept.size());
            }
            cell.cluster = to;
        }
        row.clusters = std::move(kept);
    }
    row.clusters.push_back(std::move(characters));
    return static_cast<std::uint16_t>(row.clusters.size());
}

std::uint16_t ScreenGrid::addLink(TerminalRow &row, std::string_view target) const {
    // A link's text is written cell by cell, so its target is nearly always the last one added.
    for (std::size_t i = row.links.size(); i > 0; --i)
        if (row.links[i - 1] == target)
            return static_cast<std::uint16_t>(i);
    if (row.links.size() >= static_cast<std::size_t>(columns_)) {
        // Overwritten cells leave their links behind; keep only those still in use.
        std::vector<std::string> kept;
        std::vector<std::uint16_t> moved(row.links.size(), 0);
        for (TerminalCell &cell : row.cells) {
            if (cell.link == 0 || cell.link > row.links.size()) {
                cell.link = 0;
                continue;
            }
            std::uint16_t &to = moved[cell.link - 1u];
            if (to == 0) {
                kept.push_back(std::move(row.links[cell.link - 1u]));
                to = static_cast<std::uint16_t>(kept.size());
            }
            cell.link = to;
        }
        row.links = std::move(kept);
    }
    row.links.emplace_back(target);
    return static_cast<std::uint16_t>(row.links.size());
}

void ScreenGrid::putAny(int row, int column, const char32_t *characters, std::size_t count,
                        int width, const TerminalCell &pen, bool guarded, std::string_view link) {
    if (row < 0 || row >= rows() || column < 0 || column >= columns_ || count == 0)
        return;
    wrote(slot(row), static_cast<std::size_t>(std::min(column + std::max(width, 1), columns_)));
    if (count > 1 || width != 1 || !link.empty())
        notes_[slot(row)].onlyNarrow = false;
    TerminalRow &target = rowAt(row);
    TerminalCell &cell = target.cells[static_cast<std::size_t>(column)];
    cell.attrs = pen.attrs;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
    cell.ch = characters[0];
    cell.width = width >= 2 ? 2 : 1;
    cell.cluster = count > 1 ? addCluster(target, std::u32string(characters, count)) : 0;
    cell.link = link.empty() ? 0 : addLink(target, link);
    setGuarded(row, column, guarded);
    for (int next = column + 1; next < column + width && next < columns_; ++next) {
        TerminalCell &half = target.cells[static_cast<std::size_t>(next)];
        half = TerminalCell{};
        half.width = 0;
        half.link = cell.link;
        half.attrs = pen.attrs;
        half.fg = pen.fg;
        half.bg = pen.bg;
    }
}

void ScreenGrid::putText(int row, int column, std::string_view ascii, const TerminalCell &pen,
                         std::string_view link) {
    if (row < 0 || row >= rows() || column < 0 || column >= columns_)
        return;
    TerminalRow &target = rowAt(row);
    const std::size_t count = std::min(ascii.size(), static_cast<std::size_t>(columns_ - column));
    wrote(slot(row), static_cast<std::size_t>(column) + count);
    if (!link.empty())
        notes_[slot(row)].onlyNarrow = false;
    TerminalCell written;
    written.attrs = pen.attrs;
    written.fg = pen.fg;
    written.bg = pen.bg;
    written.link = link.empty() ? 0 : addLink(target, link);
    TerminalCell *cell = target.cells.data() + column;
    fillCells(cell, count, written);
    for (std::size_t i = 0; i < count; ++i)
        cell[i].ch = static_cast<unsigned char>(ascii[i]);
    if (!guarded_.empty())
        for (std::size_t i = 0; i < count; ++i)
            storeGuarded(row, column + static_cast<int>(i), false);
}

void ScreenGrid::erase(Rect rect, bool selective, const TerminalCell &pen) {
    rect = clip(rect);
    TerminalCell blank;
    blankCell(blank, pen);
    const auto left = static_cast<std::ptrdiff_t>(rect.left);
    const auto right = static_cast<std::ptrdiff_t>(rect.right);
    for (int r = rect.top; r < rect.bottom; ++r) {
        TerminalRow &target = rowAt(r);
        if (!selective && rect.left == 0 && rect.right == columns_) {
            fillCells(target.cells.data(), target.cells.size(), blank);
            blanked(slot(r), 0, target.cells.size(), blank);
            target.clusters.clear();
            target.links.clear();
            clearGuarded(r);
            continue;
        }
        if (guarded_.empty()) {
            // No cell is guarded: the span goes whole, selective or not.
            fillCells(target.cells.data() + left, static_cast<std::size_t>(right - left), blank);
            blanked(slot(r), static_cast<std::size_t>(left), static_cast<std::size_t>(right),
                    blank);
            continue;
        }
        std::vector<bool> &guarded = guarded_[slot(r)];
        for (int c = rect.left; c < rect.right; ++c) {
            const auto at = static_cast<std::size_t>(c);
            if (selective && guarded[at])
                continue;
            target.cells[at] = blank;
            guarded[at] = false;
        }
        // Guarded cells a selective erase spared stay as they were.
        if (selective)
            wrote(slot(r), static_cast<std::size_t>(right));
        else
            blanked(slot(r), static_cast<std::size_t>(left), static_cast<std::size_t>(right),
                    blank);
    }
}

void ScreenGrid::blanked(std::size_t slot, std::size_t left, std::size_t right,
                         const TerminalCell &blank) {
    RowNotes &notes = notes_[slot];
    const std::size_t end = rows_[slot].cells.size();
    if (right >= end) {
        // The span reaches the row's end: the blank end starts with it, or earlier when what
        // was there before it is the same blank.
        if (!sameCell(notes.blank, blank) || notes.blankFrom > left) {
            notes.blankFrom = left;
            notes.blank = blank;
        }
        if (left == 0)
            notes.onlyNarrow = true;
        return;
    }
    // A span inside the row with the same blank joins the blank end when it reaches it; with
    // another one, the blank end starts after it at the earliest.
    if (!sameCell(notes.blank, blank))
        wrote(slot, right);
    else if (notes.blankFrom <= right)
        notes.blankFrom = std::min(notes.blankFrom, left);
}

void ScreenGrid::noteRow(std::size_t slot) {
    const std::vector<TerminalCell> &cells = rows_[slot].cells;
    RowNotes notes;
    notes.blankFrom = cells.size();
    if (!cells.empty()) {
        notes.blank = cells.back();
        while (notes.blankFrom > 0 && sameCell(cells[notes.blankFrom - 1], notes.blank))
            --notes.blankFrom;
    }
    notes.onlyNarrow = allNarrowAndPlain(cells.data(), cells.size());
    notes_[slot] = notes;
}

void ScreenGrid::scrollRows(int top, int bottom, int count, const TerminalCell &pen) {
    top = std::clamp(top, 0, rows());
    bottom = std::clamp(bottom, top, rows());
    const int height = bottom - top;
    if (count == 0 || height == 0)
        return;
    if (std::abs(count) >= height) {
        erase(Rect{top, bottom, 0, columns_}, false, pen);
        return;
    }
    // The slots turn; guards belong to slots and go with them.
    const auto begin = order_.begin() + top;
    const auto end = order_.begin() + bottom;
    std::rotate(begin, count > 0 ? begin + count : end + count, end);
    const int entering = count > 0 ? bottom - count : top;
    for (int r = entering; r < entering + std::abs(count); ++r) {
        blankRow(slot(r), pen);
        clearGuarded(r);
    }
}

void ScreenGrid::moveCells(Rect to, Rect from) {
    const int height = std::min(to.bottom - to.top, from.bottom - from.top);
    const int width = std::min(to.right - to.left, from.right - from.left);
    if (height <= 0 || width <= 0)
        return;
    auto inside = [this](int r, int c) { return r >= 0 && r < rows() && c >= 0 && c < columns_; };
    // Copy in the order that reads each source cell before it is overwritten.
    const bool up = to.top <= from.top;
    const bool leftward = to.left <= from.left;
    for (int i = 0; i < height; ++i) {
        const int dr = up ? i : height - 1 - i;
        const int fromRow = from.top + dr;
        const int toRow = to.top + dr;
        for (int j = 0; j < width; ++j) {
            const int dc = leftward ? j : width - 1 - j;
            const int fromColumn = from.left + dc;
            const int toColumn = to.left + dc;
            if (!inside(fromRow, fromColumn) || !inside(toRow, toColumn))
                continue;
            const TerminalRow &source = row(fromRow);
            TerminalCell cell = source.cells[static_cast<std::size_t>(fromColumn)];
            TerminalRow &target = rowAt(toRow);
            wrote(slot(toRow), static_cast<std::size_t>(toColumn) + 1);
            notes_[slot(toRow)].onlyNarrow = false;
            if (cell.cluster != 0 && fromRow != toRow) {
                if (cell.cluster <= source.clusters.size())
                    cell.cluster = addCluster(target, source.clusters[cell.cluster - 1u]);
                else
                    cell.cluster = 0;
            }
            if (cell.link != 0 && fromRow != toRow) {
                if (cell.link <= source.links.size())
                    cell.link = addLink(target, source.links[cell.link - 1u]);
                else
                    cell.link = 0;
            }
            target.cells[static_cast<std::size_t>(toColumn)] = cell;
            setGuarded(toRow, toColumn, isGuarded(fromRow, fromColumn));
        }
    }
}

void ScreenGrid::resize(int rows, int columns, const TerminalCell &pen) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    TerminalCell blank;
    blankCell(blank, pen);
    // Put the slots in screen order first, so that rows come and go at the bottom.
    std::vector<TerminalRow> straight;
    straight.reserve(rows_.size());
    for (const std::uint32_t at : order_)
        straight.push_back(std::move(rows_[at]));
    rows_ = std::move(straight);
    std::vector<RowNotes> straightNotes;
    straightNotes.reserve(notes_.size());
    for (const std::uint32_t at : order_)
        straightNotes.push_back(notes_[at]);
    notes_ = std::move(straightNotes);
    if (!guarded_.empty()) {
        std::vector<std::vector<bool>> straightGuards;
        straightGuards.reserve(guarded_.size());
        for (const std::uint32_t at : order_)
            straightGuards.push_back(std::move(guarded_[at]));
        guarded_ = std::move(straightGuards);
    }
    columns_ = columns;
    for (TerminalRow &row : rows_)
        row.cells.resize(static_cast<std::size_t>(columns), blank);
    for (std::vector<bool> &guarded : guarded_)
        guarded.resize(static_cast<std::size_t>(columns), false);
    const std::size_t before = std::min(rows_.size(), static_cast<std::size_t>(rows));
    rows_.resize(static_cast<std::size_t>(rows));
    notes_.resize(rows_.size());
    for (std::size_t r = 0; r < before; ++r)
        noteRow(r);
    for (std::size_t r = before; r < rows_.size(); ++r) {
        // A new row has no blank end yet: every cell gets the blank.
        notes_[r] = RowNotes{static_cast<std::size_t>(columns), blank, true};
        blankRow(r, pen);
    }
    if (!guarded_.empty())
        guarded_.resize(rows_.size(), std::vector<bool>(static_cast<std::size_t>(columns)));
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
}

void ScreenGrid::setRow(int index, TerminalRow row) {
    if (index < 0 || index >= rows())
        return;
    row.cells.resize(static_cast<std::size_t>(columns_), TerminalCell{});
    row.wrapped = false;
    rowAt(index) = std::move(row);
    noteRow(slot(index));
    clearGuarded(index);
}

bool ScreenGrid::blankFrom(int row, int column) const {
    if (row < 0 || row >= rows())
        return true;
    const TerminalRow &target = this->row(row);
    for (int c = std::max(column, 0); c < columns_; ++c) {
        const TerminalCell &cell = target.cells[static_cast<std::size_t>(c)];
        if (cell.ch != 0 || cell.width == 0)
            return false;
    }
    return true;
}

TerminalRow ScreenGrid::shownRow(int index, bool reversed) const {
    const TerminalRow &kept = row(index);
    TerminalRow out = kept;
    out.wrapped = false;
    const std::size_t count = out.cells.size();
    for (std::size_t c = 0; c < count; ++c) {
        TerminalCell &cell = out.cells[c];
        const int width = shownWidth(kept.cells, c);
        if (width < 0)
            cell = TerminalCell{};
        else
            cell.width = static_cast<std::uint8_t>(width);
        if (cell.width == 0) {
            cell.ch = 0;
            cell.cluster = 0;
        }
        if (reversed)
            cell.attrs.reverse = !cell.attrs.reverse;
    }
    return out;
}

void ScreenGrid::keptRow(int index, bool reversed, TerminalRow &out) const {
    const TerminalRow &source = row(index);
    // Past the blank end's start every cell is its blank: left out when that one is.
    const RowNotes &notes = notes_[slot(index)];
    std::size_t used = unwrittenCell(notes.blank, reversed)
                           ? std::min(notes.blankFrom, source.cells.size())
                           : source.cells.size();
    while (used > 0 && unwrittenCell(source.cells[used - 1], reversed))
        --used;
    out.clusters.clear();
    out.links.clear();
    out.wrapped = false;
    out.endedHard = source.endedHard;
    out.cells.assign(source.cells.begin(),
                     source.cells.begin() + static_cast<std::ptrdiff_t>(used));
    if (!reversed && (notes.onlyNarrow || allNarrowAndPlain(out.cells.data(), used)))
        return;
    if (source.clusters.empty() && source.links.empty() && !reversed) {
        // Most rows hold no combined character and no link: only the widths need deriving, and
        // any cluster or link a cell still names is gone.
        for (std::size_t c = 0; c < used; ++c) {
            TerminalCell &cell = out.cells[c];
            const int width = shownWidth(source.cells, c);
            if (width < 0) {
                cell = TerminalCell{};
            } else {
                cell.width = static_cast<std::uint8_t>(width);
                cell.ch = width == 0 ? 0 : cell.ch;
            }
            cell.cluster = 0;
            cell.link = 0;
        }
        return;
    }
    for (std::size_t c = 0; c < used; ++c) {
        TerminalCell &cell = out.cells[c];
        // The last kept cell's neighbour may be a dropped blank, never a second half.
        const int width = shownWidth(source.cells, c);
        if (width < 0) {
            cell = TerminalCell{};
        } else {
            cell.width = static_cast<std::uint8_t>(width);
            if (width == 0) {
                cell.ch = 0;
                cell.cluster = 0;
            }
        }
        if (cell.cluster != 0) {
            if (cell.cluster <= source.clusters.size()) {
                out.clusters.push_back(source.clusters[cell.cluster - 1u]);
                cell.cluster = static_cast<std::uint16_t>(out.clusters.size());
            } else {
                cell.cluster = 0;
            }
        }
        if (cell.link != 0) {
            const std::string_view target = source.linkAt(c);
            cell.link = 0;
            if (!target.empty())
                cell.link = addLink(out, target);
        }
        if (reversed)
            cell.attrs.reverse = !cell.attrs.reverse;
    }
}

} // namespace corvane::ui
