#pragma once

#include "CorvaneProviders/Support/IndexState.h"
#include "CorvaneProviders/Support/WaitingFiles.h"
#include "model/Bytes.h"
#include "model/Date.h"
#include "model/IndexCursor.h"
#include "model/IngestCursor.h"
#include "model/Json.h"

#include <optional>
#include <set>
#include <string>

namespace corvane::providers {

// Where Codex discovery stands, carried JSON-encoded in the index cursor's provider state:
// headers are read for every rollout at once, bodies (the prompts) incrementally, newest first,
// a dozen backfilled per call.
struct CodexIndexState {
    // The rollout the backfill has read bodies down to.
    using Frontier = BackfillFrontier;

    // The newest modification time of any rollout when headers were last read.
    std::optional<Date> headersScannedThrough;
    std::optional<Frontier> enrichedThrough;
    // The last backfill found fewer rollouts than it takes in one call.
    bool backfillComplete = false;
    WaitingFiles waitingHeaders;
    WaitingFiles waitingBodies;
    // Rollouts whose header was read while the session-name index could not be read.
    std::set<std::string> untitled;
    // How far the session-name index has been read for new names.
    std::optional<IngestCursor> namesRead;

    bool operator==(const CodexIndexState &) const = default;

    // Every key may be missing; a missing key or null takes the member's initial value.
    Json toJson() const;
    static CodexIndexState fromJson(const Json &value);

    // The state a cursor carries; a fresh one when there is no cursor, no state, or a state that
    // does not decode (discovery then starts over, which is safe).
    static CodexIndexState from(const std::optional<IndexCursor> &cursor);
    // None when the state has no JSON form (a text that is not UTF-8).
    std::optional<Bytes> encoded() const;
};

} // namespace corvane::providers
