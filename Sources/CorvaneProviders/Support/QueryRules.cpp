/*
 * Copies a prompt while swapping its paste markers for the pasted text, in a single walk from left
 * to right. Pasted text goes straight to the result and is not searched, so a marker inside it
 * stays as written.
 */
#include "CorvaneProviders/Support/QueryRules.h"

#include <charconv>

namespace corvane::providers::QueryRules {

namespace {

constexpr std::string_view markerStart = "[Pasted text #";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string expandingPastes(std::string_view text,
                            const std::map<std::int64_t, std::string> &pastes) {
    if (pastes.empty())
        return std::string(text);

    std::string result;
    result.reserve(text.size());
    // Everything before `copiedUpTo` is already in the result; the search may run ahead of it,
    // past a marker start that led nowhere.
    std::size_t copiedUpTo = 0;
    std::size_t searchFrom = 0;
    while (true) {
        std::size_t start = text.find(markerStart, searchFrom);
        if (start == std::string_view::npos)
            break;
        std::size_t digits = start + markerStart.size();
        std::size_t digitsEnd = digits;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd]))
            ++digitsEnd;
        // At least one digit is needed; what follows the digits up to the first "]" is ignored, so
        // "[Pasted text #2 +40 lines]" looks up 2.
        std::size_t close = digitsEnd > digits ? text.find(']', digitsEnd) : std::string_view::npos;
        if (close == std::string_view::npos) {
            searchFrom = start + 1;
            continue;
        }

        result.append(text.substr(copiedUpTo, start - copiedUpTo));
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(text.data() + digits, text.data() + digitsEnd, number);
        auto paste = error == std::errc() ? pastes.find(number) : pastes.end();
        if (paste != pastes.end())
            result.append(paste->second);
        else
            result.append(text.substr(start, close + 1 - start));
        copiedUpTo = close + 1;
        searchFrom = close + 1;
    }
    result.append(text.substr(copiedUpTo));
    return result;
}

} // namespace corvane::providers::QueryRules
