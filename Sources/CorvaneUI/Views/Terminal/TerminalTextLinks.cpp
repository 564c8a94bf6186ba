/*
 * Finds what a click on one cell of the screen would open. The link attached to the cell is tried
 * first; failing that, the soft-wrapped rows are joined into one list of cells, and a web address
 * is cut out of the word around the clicked one. The screen is only read and nothing is kept
 * between calls.
 */
#include "CorvaneUI/Views/Terminal/TerminalTextLinks.h"

#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneUI/Terminal/TerminalLink.h"
#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <algorithm>
#include <string_view>

namespace corvane::ui {

std::optional<std::string> TerminalTextLinks::at(const VtScreen &screen, std::size_t line,
                                                 int column) {
    if (line >= screen.lineCount())
        return std::nullopt;
    // A link the program wrote around its text opens its target, whatever the text says.
    if (auto link = programLinkAt(screen, line, column))
        return link;
    return webAddressAt(screen, line, column);
}

std::optional<std::string> TerminalTextLinks::programLinkAt(const VtScreen &screen,
                                                            std::size_t line, int column) {
    const TerminalRow row = screen.line(line);
    const std::string_view target = row.linkAt(static_cast<std::size_t>(column));
    // When nothing comes back, be it for an empty target or one that opened() turns down, at()
    // goes on to search the text.
    return target.empty() ? std::nullopt : TerminalLink::opened(target);
}

std::optional<std::string> TerminalTextLinks::webAddressAt(const VtScreen &screen, std::size_t line,
                                                           int column) {
    std::size_t index = 0;
    const std::vector<std::string> cells = logicalCells(screen, line, column, index);
    std::optional<std::string> word = core::FileLink::word(cells, static_cast<long>(index));
    if (!word)
        return std::nullopt;
    // Only web addresses open from program output; other schemes (file, javascript, custom
    // handlers) could run something on a click.
    const std::size_t start = std::min(word->find("https://"), word->find("http://"));
    // A scheme that is not found gives npos, the largest value, so the minimum is the earlier
    // match and is npos only if both are missing. Anything before the match, such as an opening
    // bracket, is cut off.
    if (start == std::string::npos)
        return std::nullopt;
    std::string link = word->substr(start);
    // Closing punctuation goes one character at a time, so "?!" at the end is removed whole.
    while (!link.empty() && std::string_view(".,;:!?").find(link.back()) != std::string_view::npos)
        link.pop_back();
    if (link == "http://" || link == "https://")
        return std::nullopt;
    return link;
}

std::vector<std::string> TerminalTextLinks::logicalCells(const VtScreen &screen, std::size_t line,
                                                         int column, std::size_t &index) {
    if (line >= screen.lineCount())
        return {};
    std::size_t first = line, last = line;
    // The wrapped mark means that a row continues the one above. If only rows 5 and 6 carry it,
    // asking for row 4, 5 or 6 gives rows 4 to 6.
    while (first > 0 && screen.line(first).wrapped)
        --first;
    while (last + 1 < screen.lineCount() && screen.line(last + 1).wrapped)
        ++last;
    std::vector<std::string> cells;
    for (std::size_t i = first; i <= last; ++i) {
        // The cells gathered so far are those of the rows above. Each row adds exactly columns()
        // strings, so column 3 in the second row of an 80-column screen has index 83.
        if (i == line)
            index = cells.size() + static_cast<std::size_t>(column);
        const TerminalRow row = screen.line(i);
        for (int c = 0; c < screen.columns(); ++c) {
            const auto at = static_cast<std::size_t>(c);
            if (at < row.cells.size() && row.cells[at].width == 0)
                cells.emplace_back();
            else {
                const std::u32string characters = row.charactersAt(at);
                cells.push_back(characters.empty() ? std::string(" ") : utf8::encode(characters));
            }
        }
    }
    return cells;
}

} // namespace corvane::ui
