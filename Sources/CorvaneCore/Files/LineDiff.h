#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::core {

// How the editor's text and the text on disk differ, as unified hunks: the shared start and end
// are trimmed, a shortest edit script is found for the middle only, and a middle over the limit
// is reported by its extent instead.
struct LineDiff {
    LineDiff() = delete;

    static constexpr std::int64_t defaultLimit = 5000;

    enum class Kind { context, removed, added };

    struct Line {
        Kind kind = Kind::context;
        std::string text;
        std::optional<std::int64_t> oldNumber;
        std::optional<std::int64_t> newNumber;
        // The last line of its text, with no line feed after it.
        bool missingNewline = false;
        bool operator==(const Line &) const = default;
    };

    struct Hunk {
        std::int64_t oldStart = 0;
        std::int64_t oldCount = 0;
        std::int64_t newStart = 0;
        std::int64_t newCount = 0;
        std::vector<Line> lines;

        // "@@ -3,7 +3,6 @@"; a count of 1 is left out.
        std::string header() const;
        bool operator==(const Hunk &) const = default;
    };

    struct TooLarge {
        // 1-based, the same in both texts.
        std::int64_t firstLine = 0;
        std::int64_t oldLines = 0;
        std::int64_t newLines = 0;
        bool operator==(const TooLarge &) const = default;
    };

    struct Identical {
        bool operator==(const Identical &) const = default;
    };

    using Result = std::variant<std::vector<Hunk>, TooLarge, Identical>;

    static Result compare(std::string_view oldText, std::string_view newText, std::int64_t context,
                          std::int64_t limit = defaultLimit);
};

} // namespace corvane::core
