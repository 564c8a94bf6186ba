#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvane {

// Whether a "+" may stand before the digits. A "-" is taken for signed types only.
enum class PlusSign { refused, allowed };

// The whole of `text` as an integer in `base`: at most one sign, then digits, and nothing else
// (no blank, no second sign, no "0x"). Absent for any other text and for a value `Integer`
// cannot hold. "+-5" and "-+5" are refused whatever `plus` says: one sign is all a number has.
template <std::integral Integer>
std::optional<Integer> wholeInteger(std::string_view text, PlusSign plus = PlusSign::refused,
                                    int base = 10) {
    if (plus == PlusSign::allowed && !text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace corvane
