#pragma once

#include "model/Date.h"

#include <cstdint>
#include <functional>

namespace corvane {

// What the file-reading port tells about one file.
struct FileMetadata {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // With sub-second precision.
    Date modifiedAt;

    bool operator==(const FileMetadata &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::FileMetadata> {
    std::size_t operator()(const corvane::FileMetadata &metadata) const noexcept;
};
