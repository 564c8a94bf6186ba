#pragma once

#include "model/Bytes.h"
#include "model/Hashing.h"
#include "model/Unicode.h"

#include <optional>
#include <string>
#include <string_view>

// Equality and hashing pieces shared by the file-operation values: texts compare by canonical
// equivalence, bytes by content, and an absent optional differs from every present one.
namespace corvane::filevalues {

inline bool textsEqual(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    return a.has_value() == b.has_value() && (!a || unicode::canonicallyEqual(*a, *b));
}

inline void combineText(std::size_t &seed, std::string_view text) {
    hashCombine(seed, unicode::canonicalHash(text));
}

inline void combineOptionalText(std::size_t &seed, const std::optional<std::string> &text) {
    hashCombine(seed, text.has_value() ? 1 : 0);
    if (text)
        combineText(seed, *text);
}

inline void combineBytes(std::size_t &seed, const Bytes &bytes) {
    hashCombine(seed, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

inline void combineOptionalBytes(std::size_t &seed, const std::optional<Bytes> &bytes) {
    hashCombine(seed, bytes.has_value() ? 1 : 0);
    if (bytes)
        combineBytes(seed, *bytes);
}

} // namespace corvane::filevalues
