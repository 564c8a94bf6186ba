#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Reading what tmux prints: listings of lines with fields between separators, and answers with
// white space around them.
namespace corvane::core::tmuxText {

inline constexpr std::string_view whiteSpace = " \t\n\r\v\f";

// The text without the `blank` characters at either end.
inline std::string_view trimmed(std::string_view text, std::string_view blank = whiteSpace) {
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blank);
    return text.substr(first, last - first + 1);
}

// The fields between separators, empty ones kept; with `limit` the last field keeps any further
// separator.
inline std::vector<std::string_view> fields(std::string_view text, char separator,
                                            std::size_t limit = 0) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const auto end = limit != 0 && result.size() + 1 == limit ? std::string_view::npos
                                                                  : text.find(separator, start);
        if (end == std::string_view::npos) {
            result.push_back(text.substr(start));
            return result;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The non-empty lines of a listing; nothing else is trimmed, as a session name may begin or end
// with white space.
inline std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    for (const auto line : fields(text, '\n')) {
        if (!line.empty())
            result.push_back(line);
    }
    return result;
}

} // namespace corvane::core::tmuxText
