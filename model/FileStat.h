#pragma once

#include "model/JsonFwd.h"
#include "model/RawValueEnum.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// A file time stamp as the file system reports it, to the nanosecond. No tolerance: two times
// one nanosecond apart are different versions.
struct FileTime {
    // Since 1970-01-01 00:00 UTC.
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    bool operator==(const FileTime &) const = default;
    auto operator<=>(const FileTime &) const = default;

    Json toJson() const;
    static FileTime fromJson(const Json &value);
};

// The fingerprint of one version of a file, compared to notice that it changed.
struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    FileTime modified;

    bool operator==(const FileStamp &) const = default;

    Json toJson() const;
    static FileStamp fromJson(const Json &value);
};

// What a file system says about one path. A path that does not exist has no stat at all;
// `missing` is only for a symbolic link whose target cannot be reached, and then the other
// fields describe the link itself and isWritable is false. For a link that resolves they
// describe the target.
struct FileStat {
    enum class Kind { regular, folder, other, missing };

    FileStat() = default;
    FileStat(Kind kind, std::optional<std::string> symlinkTarget, std::uint64_t inode,
             std::int64_t size, FileTime modified, std::uint16_t mode, std::int64_t linkCount,
             std::uint32_t uid, std::uint32_t gid, bool isWritable)
        : kind(kind), symlinkTarget(std::move(symlinkTarget)), inode(inode), size(size),
          modified(modified), mode(mode), linkCount(linkCount), uid(uid), gid(gid),
          isWritable(isWritable) {}
    // A path that is not a symbolic link.
    FileStat(Kind kind, std::uint64_t inode, std::int64_t size, FileTime modified,
             std::uint16_t mode, std::int64_t linkCount, std::uint32_t uid, std::uint32_t gid,
             bool isWritable)
        : FileStat(kind, std::nullopt, inode, size, modified, mode, linkCount, uid, gid,
                   isWritable) {}

    Kind kind = Kind::regular;
    // The link's text as stored, present exactly when the path itself is a symbolic link.
    std::optional<std::string> symlinkTarget;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    FileTime modified;
    // Permission bits only (set-user-id, set-group-id, sticky, rwx), never the file type.
    std::uint16_t mode = 0;
    std::int64_t linkCount = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    bool isWritable = false;

    FileStamp stamp() const { return {inode, size, modified}; }
    bool isSymlink() const { return symlinkTarget.has_value(); }

    bool operator==(const FileStat &other) const;

    Json toJson() const;
    static FileStat fromJson(const Json &value);
};

template <> struct RawValues<FileStat::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array table{
        std::pair{FileStat::Kind::regular, "regular"},
        std::pair{FileStat::Kind::folder, "folder"},
        std::pair{FileStat::Kind::other, "other"},
        std::pair{FileStat::Kind::missing, "missing"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::FileTime> {
    std::size_t operator()(const corvane::FileTime &time) const noexcept;
};
template <> struct std::hash<corvane::FileStamp> {
    std::size_t operator()(const corvane::FileStamp &stamp) const noexcept;
};
template <> struct std::hash<corvane::FileStat> {
    std::size_t operator()(const corvane::FileStat &stat) const noexcept;
};
