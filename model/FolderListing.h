#pragma once

#include "model/Bytes.h"
#include "model/FileStat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What a read of a file gave: the whole file, or only its first peekLength bytes when it is
// larger than the limit the caller gave.
struct FileReading {
    // The leading bytes a peek reads, and all a read gives of a file over the caller's limit.
    static constexpr std::int64_t peekLength = 8000;

    FileStat stat;
    Bytes data;
    bool isWhole = false;

    bool operator==(const FileReading &) const = default;
};

// The start of a file, to tell what it holds before opening it.
struct FilePeek {
    FileStat stat;
    // At most FileReading::peekLength bytes.
    Bytes head;

    bool operator==(const FilePeek &) const = default;
};

// The listing of one folder.
struct FolderListing {
    // The most entries one listing holds; the remote listing cuts there.
    static constexpr std::int64_t limit = 20000;

    // One entry; its identity for lists and selections is its path.
    struct Entry {
        // The name within its folder.
        std::string name;
        // The folder's path and the name joined by one "/".
        std::string path;
        // Symbolic links resolved; absent only for a link whose target is missing.
        std::optional<std::string> resolvedPath;
        // A symbolic link followed.
        FileStat stat;
        // Listed only when hidden entries are asked for.
        bool isHidden = false;

        const std::string &id() const { return path; }
        // A link to a folder counts as a folder; a link whose target is missing does not.
        bool isFolder() const { return stat.kind == FileStat::Kind::folder; }

        bool operator==(const Entry &other) const;
    };

    FolderListing() = default;
    FolderListing(std::vector<Entry> entries, std::int64_t unshowableCount, bool isComplete,
                  bool isWritable, std::optional<std::string> notice = std::nullopt)
        : entries(std::move(entries)), unshowableCount(unshowableCount), isComplete(isComplete),
          isWritable(isWritable), notice(std::move(notice)) {}

    std::vector<Entry> entries;
    // Entries left out because their names are not valid UTF-8.
    std::int64_t unshowableCount = 0;
    // False when the listing stopped before the end.
    bool isComplete = true;
    // The current user may make entries in the folder.
    bool isWritable = false;
    // A whole sentence about what the listing lacks, for showing with it.
    std::optional<std::string> notice;

    bool operator==(const FolderListing &other) const;
};

} // namespace corvane

template <> struct std::hash<corvane::FileReading> {
    std::size_t operator()(const corvane::FileReading &reading) const noexcept;
};
template <> struct std::hash<corvane::FilePeek> {
    std::size_t operator()(const corvane::FilePeek &peek) const noexcept;
};
template <> struct std::hash<corvane::FolderListing::Entry> {
    std::size_t operator()(const corvane::FolderListing::Entry &entry) const noexcept;
};
template <> struct std::hash<corvane::FolderListing> {
    std::size_t operator()(const corvane::FolderListing &listing) const noexcept;
};
