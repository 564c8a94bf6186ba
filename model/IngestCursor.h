#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/FileMetadata.h"
#include "model/JsonFwd.h"

#include <cstdint>
#include <optional>

namespace corvane {

// The checkpoint of reading one append-only file: which file it was, how far it was read, the
// unfinished last line, and whatever the provider keeps beside it.
struct IngestCursor {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    Date modifiedAt;
    // The next read begins here.
    std::uint64_t byteOffset = 0;
    // The start of a line whose end was not in the file yet; the next read continues it.
    Bytes partialLine;
    // Only the provider that wrote it reads it. Absent and empty are different states.
    std::optional<Bytes> providerState;

    // Whether the file must be read again from its first byte: the path names another file now,
    // or the file was cut back below the checkpoint. A file that only grew or got a new
    // modification time is continued.
    bool requiresFullReparse(const FileMetadata &file) const;

    // A copy with the provider's state replaced; absent clears it.
    IngestCursor withProviderState(std::optional<Bytes> state) const;

    bool operator==(const IngestCursor &) const = default;

    Json toJson() const;
    static IngestCursor fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::IngestCursor> {
    std::size_t operator()(const corvane::IngestCursor &cursor) const noexcept;
};
