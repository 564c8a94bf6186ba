#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace corvane::core {

// A 1-based line and optional column, from Go To Line or a file link.
struct TextLocation {
    TextLocation(std::int64_t line, std::optional<std::int64_t> column = std::nullopt);

    std::int64_t line = 1;
    std::optional<std::int64_t> column;

    // "line" or "line:column", blanks around each; absent for anything else or numbers below 1.
    static std::optional<TextLocation> parse(std::string_view text);

    bool operator==(const TextLocation &) const = default;
};

} // namespace corvane::core
