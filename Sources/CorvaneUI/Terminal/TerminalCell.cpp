/*
 * Reads characters, links and text back out of a stored row, following the cells' 1-based numbers
 * into the row's own tables, so a cell can be read only together with its row.
 */
#include "CorvaneUI/Terminal/TerminalCell.h"

#include "CorvaneUI/Terminal/Utf8.h"

namespace corvane::ui {

std::u32string TerminalRow::charactersAt(std::size_t column) const {
    if (column >= cells.size())
        return {};
    const TerminalCell &cell = cells[column];
    if (cell.width == 0 || cell.ch == 0)
        return {};
    // Cluster 1 is clusters[0]; a number past the table falls back to the base character alone.
    if (cell.cluster > 0 && cell.cluster <= clusters.size())
        return clusters[cell.cluster - 1];
    return std::u32string(1, cell.ch);
}

std::string_view TerminalRow::linkAt(std::size_t column) const & {
    if (column >= cells.size())
        return {};
    const std::uint16_t link = cells[column].link;
    if (link == 0 || link > links.size())
        return {};
    return links[link - 1u];
}

std::string TerminalRow::text() const {
    std::u32string all;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (cells[column].width == 0)
            continue;
        const std::u32string characters = charactersAt(column);
        all += characters.empty() ? std::u32string(1, U' ') : characters;
    }
    while (!all.empty() && all.back() == U' ')
        all.pop_back();
    return utf8::encode(all);
}

bool TerminalRow::reachesEdge(std::size_t columns) const {
    if (columns == 0 || cells.size() < columns)
        return false;
    const TerminalCell &last = cells[columns - 1];
    // A wide character at the edge leaves its empty second half in the last column: with 80
    // columns, cell 79 has width 0 and cell 78 holds the character.
    if (last.width == 0 && columns >= 2)
        return cells[columns - 2].ch != 0;
    return last.ch != 0;
}

} // namespace corvane::ui
