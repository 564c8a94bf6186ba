#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/IndexCursor.h"
#include "model/Json.h"

#include <optional>
#include <string>

namespace corvane::providers {

// How far a provider's backfill has walked back through its files: down to this one, by
// modification time and then path. Stored as {"modifiedAt": <date>, "path": "..."}.
struct BackfillFrontier {
    Date modifiedAt;
    std::string path;

    bool operator==(const BackfillFrontier &) const = default;

    Json toJson() const;
    // Throws DecodingError.
    static BackfillFrontier fromJson(const Json &value);
};

// A provider's discovery state in its index cursor, as JSON: the bytes the cursor keeps for a
// state, and the state back from them.
namespace indexState {

// None when the state has no JSON form (a text that is not UTF-8); the next discovery then
// starts from a fresh state.
std::optional<Bytes> encoded(const Json &state);

// The state the cursor carries; a fresh one when there is no cursor, no state, or a state that
// does not decode: discovery then starts over, which is safe.
template <typename State> State decoded(const std::optional<IndexCursor> &cursor) {
    if (!cursor || !cursor->providerState || cursor->providerState->empty())
        return {};
    const Bytes &bytes = *cursor->providerState;
    try {
        return State::fromJson(json::parse(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace indexState

} // namespace corvane::providers
