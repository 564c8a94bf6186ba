/*
 * Turns typed text such as "12:5" into a line and column that are both at least 1. Parsing splits
 * the text at colons, trims each piece and refuses numbers below 1, whereas the constructor raises
 * low numbers to 1. Code that builds a location directly therefore gets a clamped value, and only
 * parse can answer with nothing.
 */
#include "CorvaneCore/Files/TextLocation.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace corvane::core {
namespace {

// Spaces and tabs at both ends, line breaks kept; the no-break and other Unicode space
// separators count as spaces.
std::string_view trimmedBlanks(std::string_view text) {
    static const std::vector<std::string_view> blanks{
        " ",      "\t",     "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
        "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    // A pass tries each blank once at either end, so passes repeat until one removes nothing. For
    // a tab followed by a space, the first pass takes the tab and the second the space, because
    // the space is tried first.
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        for (std::string_view blank : blanks) {
            if (text.substr(0, blank.size()) == blank) {
                text.remove_prefix(blank.size());
                changed = true;
            }
            if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank) {
                text.remove_suffix(blank.size());
                changed = true;
            }
        }
    }
    return text;
}

std::optional<std::int64_t> decimal(std::string_view text) {
    return wholeInteger<std::int64_t>(text, PlusSign::allowed);
}

} // namespace

TextLocation::TextLocation(std::int64_t line, std::optional<std::int64_t> column)
    : line(std::max<std::int64_t>(line, 1)),
      column(column ? std::optional(std::max<std::int64_t>(*column, 1)) : std::nullopt) {}

std::optional<TextLocation> TextLocation::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = text.find(':', start);
        // Text without a colon still yields one piece; "1:2:3" yields three and is refused below.
        pieces.push_back(trimmedBlanks(text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start)));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (pieces.size() > 2 || pieces.front().empty())
        return std::nullopt;
    auto line = decimal(pieces.front());
    if (!line || *line < 1)
        return std::nullopt;
    if (pieces.size() == 1)
        return TextLocation(*line);
    auto column = decimal(pieces[1]);
    if (!column || *column < 1)
        return std::nullopt;
    return TextLocation(*line, *column);
}

} // namespace corvane::core
