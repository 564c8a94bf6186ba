#pragma once

#include "model/Bytes.h"
#include "model/FileMetadata.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvane {

// The mark of the error a listing throws when its path names something that is not a folder (a
// plain file). Every implementation of the port marks that failure so, beside whatever else its
// errors carry, so that callers tell a file from a folder without knowing whose errors they read.
// Not an exception type of its own: the thrown error derives from it and from its own exception.
class NotAFolder {
public:
    virtual ~NotAFolder() = default;

protected:
    NotAFolder() = default;
    NotAFolder(const NotAFolder &) = default;
    NotAFolder &operator=(const NotAFolder &) = default;
};

// How providers read folders, metadata and file contents, on this computer or through a
// remote computer's mirror. Implementations are safe for concurrent calls and throw their own
// errors.
class FileSystemReading {
public:
    virtual ~FileSystemReading() = default;

    // The entries of one folder level, without "." and "..", in no promised order. A path that
    // names something other than a folder throws an error marked NotAFolder.
    virtual std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) = 0;

    // Absent when nothing is there, also when a folder on the way is missing or is not a
    // folder; any other failure to look throws.
    virtual std::optional<FileMetadata> metadata(const std::filesystem::path &url) = 0;

    // The whole file.
    virtual Bytes read(const std::filesystem::path &url) = 0;

    // At most `maxCount` bytes from `offset`, fewer when the file ends first; nothing when the
    // maximum is below 1 or the offset is at or past the end.
    virtual Bytes read(const std::filesystem::path &url, std::uint64_t offset,
                       std::int64_t maxCount) = 0;

    // The same read, in a buffer with room for `room` more bytes past what was read, so that a
    // parser that reads a little past its input can have them without copying what was read.
    // An implementation that cannot read into such a buffer copies once.
    virtual Bytes readWithRoom(const std::filesystem::path &url, std::uint64_t offset,
                               std::int64_t maxCount, std::size_t room) {
        Bytes bytes = read(url, offset, maxCount);
        bytes.reserve(bytes.size() + room);
        return bytes;
    }
};

} // namespace corvane
