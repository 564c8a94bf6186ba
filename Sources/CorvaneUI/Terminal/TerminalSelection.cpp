/*
 * Tracks a selection as two points, anchor_ and head_, in absolute line numbers, which count rows
 * already dropped from the scrollback and so stay with a row as older ones go. begin sets the
 * first unit, kept in anchorStart_ and anchorEnd_, and extend moves the head while keeping that
 * unit selected. The head may lie before the anchor, so readers go through start and end, which
 * put the two in order; the end is exclusive. Without an anchor, extend and move do nothing.
 */
#include "CorvaneUI/Terminal/TerminalSelection.h"

#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <QChar>

#include <algorithm>

namespace corvane::ui {

namespace {

bool isWordCharacter(char32_t c) {
    if (c == 0 || c == U' ')
        return false;
    // Signs found in paths and addresses, so that ~/a.txt:12 is selected whole.
    static constexpr std::u32string_view extra = U"-_./~:@%+=?&#,$!*";
    if (extra.find(c) != std::u32string_view::npos)
        return true;
    return QChar::isLetterOrNumber(c) || c > 0x2E80; // wide scripts select as words
}

} // namespace

std::int64_t TerminalSelection::absoluteLine(const VtScreen &screen, std::size_t index) {
    return static_cast<std::int64_t>(screen.scrollback().dropped() + index);
}

std::optional<std::size_t> TerminalSelection::lineIndex(const VtScreen &screen, std::int64_t line) {
    const auto dropped = static_cast<std::int64_t>(screen.scrollback().dropped());
    if (line < dropped || line - dropped >= static_cast<std::int64_t>(screen.lineCount()))
        return std::nullopt;
    return static_cast<std::size_t>(line - dropped);
}

std::pair<int, int> TerminalSelection::wordAround(const VtScreen &screen, TextPoint at) {
    const auto index = lineIndex(screen, at.line);
    if (!index)
        return {at.column, at.column};
    const TerminalRow row = screen.line(*index);
    // Gives 0 outside the row, which is no word character and so stops both loops below at the
    // edges. The second half of a wide character answers with the character of its first half, so
    // a word does not break inside it.
    auto charAt = [&](int column) -> char32_t {
        if (column < 0 || column >= static_cast<int>(row.cells.size()))
            return 0;
        const TerminalCell &cell = row.cells[static_cast<std::size_t>(column)];
        if (cell.width == 0 && column > 0)
            return row.cells[static_cast<std::size_t>(column - 1)].ch;
        return cell.ch;
    };
    if (!isWordCharacter(charAt(at.column)))
        return {at.column, at.column + 1};
    int first = at.column, last = at.column;
    while (isWordCharacter(charAt(first - 1)))
        --first;
    while (isWordCharacter(charAt(last + 1)))
        ++last;
    // The end is exclusive: in "ls a-b", column 4 gives {3, 6}.
    return {first, last + 1};
}

void TerminalSelection::begin(TextPoint at, Unit unit, const VtScreen &screen) {
    unit_ = unit;
    switch (unit) {
    case Unit::character:
        anchorStart_ = anchorEnd_ = at;
        break;
    case Unit::word: {
        const auto [first, last] = wordAround(screen, at);
        anchorStart_ = {at.line, first};
        anchorEnd_ = {at.line, last};
        break;
    }
    case Unit::line:
        anchorStart_ = {at.line, 0};
        // The end is the start of the next line, so text adds the line break as well when a row
        // that is not wrapped follows.
        anchorEnd_ = {at.line + 1, 0};
        break;
    }
    anchor_ = anchorStart_;
    head_ = anchorEnd_;
}

void TerminalSelection::extend(TextPoint to, const VtScreen &screen) {
    if (!anchor_)
        return;
    if (unit_ == Unit::character) {
        head_ = to;
        return;
    }
    TextPoint unitStart = to, unitEnd = to;
    if (unit_ == Unit::word) {
        const auto [first, last] = wordAround(screen, to);
        unitStart = {to.line, first};
        unitEnd = {to.line, last};
    } else {
        unitStart = {to.line, 0};
        unitEnd = {to.line + 1, 0};
    }
    // Dragging back past the first unit turns the anchor to its far end: with a first word at 4 to
    // 9 and the pointer on a word at 0 to 3, the selection is 0 to 9.
    if (unitStart < anchorStart_) {
        anchor_ = anchorEnd_;
        head_ = unitStart;
    } else {
        anchor_ = anchorStart_;
        head_ = std::max(unitEnd, anchorEnd_);
    }
}

void TerminalSelection::selectAll(const VtScreen &screen) {
    unit_ = Unit::character;
    anchor_ = anchorStart_ = anchorEnd_ = {absoluteLine(screen, 0), 0};
    // One line past the last row; lineIndex finds no row there, so text adds no break at the end.
    head_ = {absoluteLine(screen, screen.lineCount()), 0};
}

void TerminalSelection::move(int lines) {
    if (!anchor_)
        return;
    // The first unit moves too, or a drag still under way would extend from the old rows.
    for (TextPoint *point : {&*anchor_, &head_, &anchorStart_, &anchorEnd_})
        point->line += lines;
}

TextPoint TerminalSelection::start() const {
    return anchor_ ? std::min(*anchor_, head_) : TextPoint{};
}

TextPoint TerminalSelection::end() const {
    return anchor_ ? std::max(*anchor_, head_) : TextPoint{};
}

bool TerminalSelection::contains(TextPoint point) const {
    return active() && start() <= point && point < end();
}

std::string TerminalSelection::text(const VtScreen &screen) const {
    if (!active())
        return {};
    const TextPoint from = start(), to = end();
    std::string out;
    for (std::int64_t line = from.line; line <= to.line; ++line) {
        const auto index = lineIndex(screen, line);
        if (!index)
            continue;
        const TerminalRow row = screen.line(*index);
        if (line > from.line && !row.wrapped)
            out += '\n';
        const int first = line == from.line ? from.column : 0;
        const int last = line == to.line ? to.column : screen.columns();
        std::u32string piece;
        for (int column = std::max(first, 0);
             column < last && column < static_cast<int>(row.cells.size()); ++column) {
            if (row.cells[static_cast<std::size_t>(column)].width == 0)
                continue;
            const std::u32string characters = row.charactersAt(static_cast<std::size_t>(column));
            piece += characters.empty() ? std::u32string(1, U' ') : characters;
        }
        // Spaces before a soft wrap lie inside the text and stay; those at the end of a line or of
        // the selection go.
        const bool continues = line < to.line && [&] {
            const auto nextIndex = lineIndex(screen, line + 1);
            return nextIndex && screen.line(*nextIndex).wrapped;
        }();
        if (!continues)
            while (!piece.empty() && piece.back() == U' ')
                piece.pop_back();
        out += utf8::encode(piece);
    }
    return out;
}

} // namespace corvane::ui
