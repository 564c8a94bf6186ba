#pragma once

#include "model/DiscoveredSession.h"
#include "model/IndexCursor.h"
#include "model/ParseHealth.h"
#include "model/QueryChunk.h"

#include <vector>

namespace corvane {

// What one discovery of a provider instance found.
struct DiscoveryBatch {
    std::vector<DiscoveredSession> sessions;
    // The provider stopped before reading all it found and leaves the rest for a later pass.
    bool hasMoreToRead = false;
    std::vector<QueryChunk> queryChunks;
    IndexCursor cursor;
    ParseHealth health;

    DiscoveryBatch(std::vector<DiscoveredSession> sessions, std::vector<QueryChunk> queryChunks,
                   IndexCursor cursor, bool hasMoreToRead, ParseHealth health)
        : sessions(std::move(sessions)), hasMoreToRead(hasMoreToRead),
          queryChunks(std::move(queryChunks)), cursor(std::move(cursor)),
          health(std::move(health)) {}
};

} // namespace corvane
