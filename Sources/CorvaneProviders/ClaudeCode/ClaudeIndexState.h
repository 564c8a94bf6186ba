#pragma once

#include "CorvaneProviders/Support/IndexState.h"
#include "CorvaneProviders/Support/WaitingFiles.h"
#include "model/Date.h"
#include "model/IndexCursor.h"
#include "model/IngestCursor.h"
#include "model/Json.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace corvane::providers {

// The provider's discovery state, kept as JSON in the instance's index cursor: how far the
// shared history was read, how far the backfill of old transcripts has come, what must be
// looked at again, and history sessions that wait for a project folder that would not list.
struct ClaudeIndexState {
    // The oldest transcript the backfill has read.
    using Frontier = BackfillFrontier;

    // The stored form of what the history told about one session.
    struct WaitingSession {
        std::optional<std::string> workingDirectory;
        std::optional<Date> firstSeen;
        Date lastSeen;
        std::set<std::string> folders;

        bool operator==(const WaitingSession &) const = default;
    };

    std::optional<IngestCursor> history;
    std::optional<Frontier> enrichedThrough;
    bool backfillComplete = false;
    WaitingFiles waiting;
    std::map<std::string, WaitingSession> waitingHistory;

    // The state kept in the cursor, or a fresh one when there is none or it cannot be read.
    static ClaudeIndexState restore(const std::optional<IndexCursor> &cursor);

    bool operator==(const ClaudeIndexState &) const = default;

    Json toJson() const;
    // Throws DecodingError; a "waitingHistory" that does not decode is only left empty.
    static ClaudeIndexState fromJson(const Json &value);
};

} // namespace corvane::providers
