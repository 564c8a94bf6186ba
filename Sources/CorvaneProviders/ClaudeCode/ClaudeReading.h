#pragma once

#include "model/Date.h"
#include "model/DiscoveredSession.h"
#include "model/IngestCursor.h"
#include "model/ParseHealth.h"
#include "model/QueryChunk.h"
#include "model/SessionKey.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The values the provider's readers of the agent's history and transcripts hand each other.
namespace corvane::providers {

// What the shared history tells about one conversation.
struct SessionFacts {
    // The project of the conversation's latest record that named one.
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<Date> firstSeen;
    Date lastSeen;
    // Every project path its records named, as written.
    std::set<std::string> folders;

    bool operator==(const SessionFacts &) const = default;
};

// One reading of the history's new lines.
struct HistoryPass {
    // By the agent's conversation id.
    std::map<std::string, SessionFacts> sessions;
    std::unordered_map<SessionKey, std::vector<UserQuery>> queries;
    IngestCursor cursor;
    QueryChunk::Mode mode = QueryChunk::Mode::append;
    ParseHealth health;
};

// One transcript found on disk.
struct TranscriptFile {
    std::filesystem::path url;
    Date modifiedAt;
    // The listing always knows it; a transcript known from elsewhere may not.
    std::optional<std::uint64_t> size;

    bool operator==(const TranscriptFile &) const = default;
};

// One walk of the "projects" folder.
struct TranscriptListing {
    // The transcripts that exist, by conversation id.
    std::map<std::string, TranscriptFile> files;
    // Transcripts that were listed but could not be looked at this time.
    std::map<std::string, std::filesystem::path> unsure;
    // Folders that could not be listed: "projects" itself, or project folders.
    std::vector<std::filesystem::path> unlisted;

    bool operator==(const TranscriptListing &) const = default;
};

// What one pass over one transcript found.
struct TranscriptRead {
    DiscoveredSession session;
    QueryChunk chunk;
    // The pass stopped before the file's end; the next one goes on from the chunk's cursor.
    bool isCut = false;
};

// A prompt the user typed while the agent was busy, which the agent took into its turn.
struct AbsorbedPrompt {
    std::string text;
    std::optional<Date> timestamp;
    // How many prompts stood before it.
    std::int64_t afterQueries = 0;
};

} // namespace corvane::providers
