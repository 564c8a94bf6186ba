/*
 * Wraps an identifier text whose equality and hash both follow Unicode canonical equivalence, so
 * texts with different bytes can be the same key, such as an accented letter written as one code
 * point or as a letter and a combining accent.
 */
#pragma once

#include "model/JsonFwd.h"
#include "model/Unicode.h"

#include <string>

namespace corvane {

// The agent's own identifier of a conversation, kept exactly as read.
struct ProviderSessionID {
    std::string rawValue;

    ProviderSessionID() = default;
    explicit ProviderSessionID(std::string text) : rawValue(std::move(text)) {}

    const std::string &description() const { return rawValue; }

    bool operator==(const ProviderSessionID &other) const {
        return unicode::canonicallyEqual(rawValue, other.rawValue);
    }

    Json toJson() const;
    static ProviderSessionID fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::ProviderSessionID> {
    // A hash of the plain bytes would break lookups, since equal identifiers could then hash
    // differently.
    std::size_t operator()(const corvane::ProviderSessionID &id) const noexcept {
        return corvane::unicode::canonicalHash(id.rawValue);
    }
};
