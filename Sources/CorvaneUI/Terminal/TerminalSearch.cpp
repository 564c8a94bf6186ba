/*
 * Joins soft-wrapped rows into logical lines, folds them and the query the same way, and reports
 * each hit as cell positions. Rows are gathered until one that is not wrapped begins, which
 * searches and clears what was gathered. Positions use absolute line numbers from
 * TerminalSelection, and matches come out in ascending order, which next relies on.
 */
#include "CorvaneUI/Terminal/TerminalSearch.h"

#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <QChar>

namespace corvane::ui {

namespace {

char32_t fold(char32_t c, bool caseSensitive) {
    return caseSensitive ? c : static_cast<char32_t>(QChar::toCaseFolded(c));
}

// One logical line: its characters, each with the cell it came from.
struct LogicalLine {
    std::u32string text;
    std::vector<TextPoint> cells;
    std::vector<int> widths;
};

} // namespace

std::vector<TerminalSearch::Match>
TerminalSearch::findAll(const VtScreen &screen, const std::string &query, bool caseSensitive) {
    std::u32string needle = utf8::decode(query);
    for (char32_t &c : needle)
        c = fold(c, caseSensitive);
    std::vector<Match> matches;
    if (needle.empty())
        return matches;

    LogicalLine logical;
    auto search = [&] {
        const std::u32string &hay = logical.text;
        // Going on from at + 1 finds overlapping hits too: "aa" in "aaa" matches at 0 and at 1.
        for (std::size_t at = hay.find(needle); at != std::u32string::npos;
             at = hay.find(needle, at + 1)) {
            const std::size_t last = at + needle.size() - 1;
            TextPoint end = logical.cells[last];
            // A wide last character ends two columns on: from column 4 the end is 6.
            end.column += std::max(logical.widths[last], 1);
            matches.push_back({logical.cells[at], end});
        }
        logical = {};
    };

    for (std::size_t index = 0; index < screen.lineCount(); ++index) {
        const TerminalRow row = screen.line(index);
        if (!row.wrapped && index > 0)
            search();
        const std::int64_t line = TerminalSelection::absoluteLine(screen, index);
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            const TerminalCell &cell = row.cells[column];
            if (cell.width == 0)
                continue;
            const std::u32string characters = row.charactersAt(column);
            // One character per cell keeps text, cells and widths the same length, so combining
            // characters are left out of the search.
            logical.text += fold(characters.empty() ? U' ' : characters.front(), caseSensitive);
            logical.cells.push_back({line, static_cast<int>(column)});
            logical.widths.push_back(cell.width);
        }
        // Short stored rows end early; a continued row reaches the edge anyway.
    }
    // No later row follows to set off the search of the last line.
    search();
    return matches;
}

std::optional<TerminalSearch::Match> TerminalSearch::next(const std::vector<Match> &matches,
                                                          TextPoint from, bool backwards) {
    if (matches.empty())
        return std::nullopt;
    if (backwards) {
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (it->start < from)
                return *it;
        return matches.back();
    }
    // Strictly after, so passing the current match's start moves on to the next one; past the last
    // it goes round to the first.
    for (const Match &match : matches)
        if (match.start > from)
            return match;
    return matches.front();
}

} // namespace corvane::ui
