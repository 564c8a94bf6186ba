#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace corvane {

// Mixes one more value into a running hash.
template <typename T> void hashCombine(std::size_t &seed, const T &value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent optional feeds 0, a present one 1 and then its value.
template <typename T> void hashCombine(std::size_t &seed, const std::optional<T> &value) {
    hashCombine(seed, value.has_value() ? 1 : 0);
    if (value)
        hashCombine(seed, *value);
}

template <typename... Ts> std::size_t hashValues(const Ts &...values) {
    std::size_t seed = 0;
    (hashCombine(seed, values), ...);
    return seed;
}

} // namespace corvane
