/*
 * Trims first, so outer white space does not count towards the limit; with a limit of 3, "abcd"
 * becomes "abc…", four characters.
 */
#include "CorvaneProviders/Support/TurnText.h"

#include "model/Unicode.h"

namespace corvane::providers {

std::optional<std::string> asTurnText(std::string_view text, std::size_t limit) {
    std::string trimmed = unicode::trimmingWhitespace(text);
    if (trimmed.empty())
        return std::nullopt;
    if (unicode::graphemeCount(trimmed) > limit)
        return unicode::prefixGraphemes(trimmed, limit) + "…";
    return trimmed;
}

} // namespace corvane::providers
