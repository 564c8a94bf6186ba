#pragma once

#include "model/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvane::core {

// What came back for one frame of a fetch.
struct RemoteFetchChunk {
    std::string path;
    std::int64_t offset = 0;
    Bytes data;
    // The file's inode and size after the copy; absent when the machine found no such file.
    std::optional<std::uint64_t> postInode;
    std::optional<std::int64_t> postSize;
    bool operator==(const RemoteFetchChunk &) const = default;
};

// What to do with a chunk.
struct RemoteFetchVerdict {
    enum class Kind { keep, discard, fetchWhole };
    enum class Reason { short_, gone, replaced, shrank, notAsked };

    static RemoteFetchVerdict keep(Bytes data, std::int64_t at) {
        return {Kind::keep, std::move(data), at, {}};
    }
    static RemoteFetchVerdict discard(Reason reason) { return {Kind::discard, {}, 0, reason}; }
    static RemoteFetchVerdict fetchWhole() { return {Kind::fetchWhole, {}, 0, {}}; }

    Kind kind = Kind::discard;
    Bytes data;
    std::int64_t at = 0;
    std::optional<Reason> reason;
    bool operator==(const RemoteFetchVerdict &) const = default;
};

// One byte range of one remote file asked for by a fetch.
struct RemoteFetchRequest {
    static constexpr std::int64_t overlapLength = 64;

    std::string path;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::uint64_t inode = 0;
    // Bytes the local copy already holds just before the new data; the answer must begin with
    // them. Absent for whole-file requests.
    std::optional<Bytes> overlap;

    static RemoteFetchRequest whole(std::string path, std::int64_t size, std::uint64_t inode,
                                    std::int64_t batch);
    static RemoteFetchRequest append(std::string path, std::int64_t copySize, const Bytes &copyTail,
                                     std::int64_t remoteSize, std::uint64_t inode,
                                     std::int64_t batch);

    RemoteFetchVerdict judge(const RemoteFetchChunk &chunk) const;

    bool operator==(const RemoteFetchRequest &) const = default;
};

} // namespace corvane::core
