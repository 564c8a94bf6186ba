/*
 * Stores an index cursor as a JSON object, reads it back and hashes it. The provider's state is
 * optional throughout: its key is left out when absent, and a missing or null key reads as absent.
 */
#include "model/IndexCursor.h"

#include "model/Hashing.h"
#include "model/Json.h"

#include <string_view>

namespace corvane {

Json IndexCursor::toJson() const {
    Json object = Json::object();
    object["lastSeenAt"] = date::toJson(lastSeenAt);
    if (providerState)
        object["providerState"] = bytes::toJson(*providerState);
    return object;
}

IndexCursor IndexCursor::fromJson(const Json &value) {
    IndexCursor cursor;
    cursor.lastSeenAt = date::fromJson(json::require(value, "lastSeenAt"));
    if (const Json *state = json::optional(value, "providerState")) {
        cursor.providerState = bytes::fromJson(*state);
    }
    return cursor;
}

} // namespace corvane

std::size_t
std::hash<corvane::IndexCursor>::operator()(const corvane::IndexCursor &cursor) const noexcept {
    std::size_t seed = corvane::hashValues(cursor.lastSeenAt.time_since_epoch().count());
    // Presence is mixed in before the bytes, so an absent state and a present but empty one, which
    // are unequal, also feed different input.
    corvane::hashCombine(seed, cursor.providerState ? 1 : 0);
    if (cursor.providerState) {
        corvane::hashCombine(
            seed, std::string_view(reinterpret_cast<const char *>(cursor.providerState->data()),
                                   cursor.providerState->size()));
    }
    return seed;
}
