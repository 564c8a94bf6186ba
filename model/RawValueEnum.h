#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvane {

// An enumeration with text raw values declares its table once:
//
//   template <> struct RawValues<SessionOrigin> {
//       static constexpr std::string_view typeName = "SessionOrigin";
//       static constexpr std::array table{std::pair{SessionOrigin::interactive, "interactive"},
//       ...};
//   };
//
// and gets rawValue() and fromRawValue<E>(); model/RawValueJson.h adds rawValueToJson() and
// rawValueFromJson<E>().
template <typename E> struct RawValues;

template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    RawValues<E>::table;
};

template <RawValueEnum E> std::string_view rawValue(E value) {
    for (const auto &[candidate, text] : RawValues<E>::table) {
        if (candidate == value)
            return text;
    }
    return {};
}

// Exact, case-sensitive match; absent for any other text.
template <RawValueEnum E> std::optional<E> fromRawValue(std::string_view text) {
    for (const auto &[candidate, raw] : RawValues<E>::table) {
        if (std::string_view(raw) == text)
            return candidate;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <RawValueEnum E> constexpr auto allCases() {
    std::array<E, RawValues<E>::table.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = RawValues<E>::table[i].first;
    return cases;
}

} // namespace corvane

// Hashing by raw value, as the model's enumerations with raw values hash.
template <corvane::RawValueEnum E> struct std::hash<E> {
    std::size_t operator()(E value) const noexcept {
        return std::hash<std::string_view>{}(corvane::rawValue(value));
    }
};
