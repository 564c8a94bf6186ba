#pragma once

#include "model/Hashing.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Texts compared and hashed by their canonical Unicode form, so that "é" typed two ways is one
// text. The value types' equality and hashing use these.
namespace corvane::canonicalText {

inline bool sameText(const std::string &a, const std::string &b) {
    return unicode::canonicallyEqual(a, b);
}

inline bool sameText(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || unicode::canonicallyEqual(*a, *b);
}

inline bool sameText(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const std::string &x, const std::string &y) { return unicode::canonicallyEqual(x, y); });
}

inline void hashText(std::size_t &seed, const std::string &text) {
    hashCombine(seed, unicode::canonicalHash(text));
}

inline void hashText(std::size_t &seed, const std::optional<std::string> &text) {
    hashCombine(seed, text.has_value() ? 1 : 0);
    if (text)
        hashText(seed, *text);
}

inline void hashText(std::size_t &seed, const std::vector<std::string> &texts) {
    hashCombine(seed, texts.size());
    for (const auto &text : texts)
        hashText(seed, text);
}

} // namespace corvane::canonicalText
