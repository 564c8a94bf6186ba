#pragma once

#include "model/Date.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One transcript a reader could not make sense of, kept as a sample for the format notices.
struct UnreadTranscript {
    std::filesystem::path path;
    Date modifiedAt;
    std::optional<std::string> version;
    std::string problem;

    bool operator==(const UnreadTranscript &) const = default;
};

// What went wrong, or was passed over, while reading an agent's files. Providers add up the
// health of every file they read, and the indexer keeps a running sum per provider instance.
struct ParseHealth {
    // The most samples of unread transcripts a sum keeps: the notices need a few, not all.
    static constexpr std::int64_t notUnderstoodKept = 5;

    std::int64_t filesSeen = 0;
    std::int64_t linesFailedToDecode = 0;
    std::map<std::string, std::int64_t> recordsSkippedByType;
    std::int64_t sessionsWithoutQueries = 0;
    std::int64_t filesFailedToRead = 0;
    std::vector<UnreadTranscript> notUnderstood;

    bool operator==(const ParseHealth &) const = default;
};

// The running sum: counters add, and the right side's samples replace the left side's samples
// of the same files; only the newest few samples survive.
ParseHealth operator+(const ParseHealth &left, const ParseHealth &right);

} // namespace corvane

template <> struct std::hash<corvane::UnreadTranscript> {
    std::size_t operator()(const corvane::UnreadTranscript &transcript) const noexcept;
};

template <> struct std::hash<corvane::ParseHealth> {
    std::size_t operator()(const corvane::ParseHealth &health) const noexcept;
};
