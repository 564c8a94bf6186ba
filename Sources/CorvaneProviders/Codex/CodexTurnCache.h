#pragma once

#include "CorvaneProviders/Codex/CodexTurn.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "model/Bytes.h"
#include "model/FileMetadata.h"
#include "model/FileSystemReading.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace corvane::providers {

// The state of the latest turn of each rollout that the live-session survey looks at. A first
// look reads the rollout's head (to tell a sub-agent's thread) and its tail, going back until
// it finds the last turn boundary; later looks read only what was appended since.
//
// One cache per provider, shared by reference by every copy of it and every survey. A query
// holds the cache's lock for its whole length, file reads included, so queries run one at a
// time.
class CodexTurnCache {
public:
    struct Entry {
        std::uint64_t inode = 0;
        // How far the file has been read.
        std::uint64_t offset = 0;
        // The bytes after the last line feed read so far: a line not yet complete.
        Bytes partial;
        // A thread of its own rather than a sub-agent's; decided at the first read.
        bool isPrimary = true;
        CodexTurn turn;
    };

    // The bytes of the head that tell a rollout's kind, and the tail windows of a first read.
    static constexpr std::int64_t headLength = 256 * 1024;
    static constexpr std::uint64_t firstWindow = 1024 * 1024;
    static constexpr std::uint64_t lastWindow = 16 * 1024 * 1024;
    // No single read while following asks for more.
    static constexpr std::uint64_t followLength = 4 * 1024 * 1024;

    // The rollout's turn and whether it is a primary thread; absent when the file is gone or
    // cannot be read, which leaves the stored entry as it was (a gone file loses it).
    std::optional<std::pair<CodexTurn, bool>> turn(const std::filesystem::path &rollout,
                                                   FileSystemReading &fileSystem);

    // Drops every entry whose rollout is not in the set.
    void retain(const std::set<std::filesystem::path> &rollouts);

    // The stored entry of a rollout, for looking at.
    std::optional<Entry> entry(const std::filesystem::path &rollout) const;

private:
    Entry firstRead(const std::filesystem::path &rollout, const FileMetadata &metadata,
                    FileSystemReading &fileSystem);
    void follow(Entry &entry, const std::filesystem::path &rollout, std::uint64_t size,
                FileSystemReading &fileSystem);
    std::optional<CodexTurnRecord> record(std::string_view line);

    mutable std::mutex lock_;
    std::map<std::filesystem::path, Entry> entries_;
    TolerantDecoder decoder_;
};

} // namespace corvane::providers
