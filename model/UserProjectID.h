/*
 * Wraps a project's text so that equality, ordering and hashing all follow Unicode canonical
 * equivalence instead of raw bytes: "é" as one code point equals "e" plus a combining accent. The
 * spelling given is kept, so two equal identities can still print different bytes.
 */
#pragma once

#include "model/JsonFwd.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <compare>
#include <string>

namespace corvane {

// The identity of a user project. Any text is accepted; new ones are a random lower-case UUID.
class UserProjectID {
public:
    explicit UserProjectID(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    static UserProjectID make() { return UserProjectID(Uuid::random().lowercaseText()); }

    const std::string &rawValue() const { return rawValue_; }
    const std::string &description() const { return rawValue_; }

    bool operator==(const UserProjectID &other) const {
        return unicode::canonicallyEqual(rawValue_, other.rawValue_);
    }
    std::weak_ordering operator<=>(const UserProjectID &other) const {
        return unicode::canonicalCompare(rawValue_, other.rawValue_) <=> 0;
    }

    Json toJson() const;
    static UserProjectID fromJson(const Json &value);

private:
    std::string rawValue_;
};

} // namespace corvane

template <> struct std::hash<corvane::UserProjectID> {
    std::size_t operator()(const corvane::UserProjectID &id) const noexcept {
        // Has to follow the same equivalence as operator==; hashing the raw bytes could send equal
        // identities to different buckets of an unordered container.
        return corvane::unicode::canonicalHash(id.rawValue());
    }
};
