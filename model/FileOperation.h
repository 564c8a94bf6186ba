#pragma once

#include "model/ProjectFileError.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// A completed move or rename.
struct FileMove {
    std::string from;
    std::string to;

    bool operator==(const FileMove &other) const;
};

// A completed removal. The path is the removed entry's own path, not where it went.
struct FileRemoval {
    enum class Kind {
        // Moved to the trash; it can be brought back.
        trashed,
        // Gone for good, as on a machine that has no trash.
        deleted,
    };

    Kind kind = Kind::trashed;
    std::string path;

    bool operator==(const FileRemoval &other) const;
};

// A completed copy into a file system.
struct FileCopy {
    // Where the copy landed.
    std::string to;
    // The removal of the entry that stood there before; absent when nothing was replaced.
    std::optional<FileRemoval> replaced;

    bool operator==(const FileCopy &other) const;
};

// Thrown when a copy failed after it had already removed the entry it was to replace, so the
// user can be told both that it failed and where the old entry went.
class FileCopyFailure : public std::exception {
public:
    FileCopyFailure(FileRemoval replaced, ProjectFileError error)
        : replaced(std::move(replaced)), error(std::move(error)) {}

    FileRemoval replaced;
    ProjectFileError error;

    const char *what() const noexcept override { return error.what(); }

    bool operator==(const FileCopyFailure &other) const {
        return replaced == other.replaced && error == other.error;
    }
};

// Bytes copied so far and bytes to copy in all.
struct FileCopyProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;

    bool operator==(const FileCopyProgress &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::FileMove> {
    std::size_t operator()(const corvane::FileMove &move) const noexcept;
};
template <> struct std::hash<corvane::FileRemoval> {
    std::size_t operator()(const corvane::FileRemoval &removal) const noexcept;
};
template <> struct std::hash<corvane::FileCopy> {
    std::size_t operator()(const corvane::FileCopy &copy) const noexcept;
};
template <> struct std::hash<corvane::FileCopyFailure> {
    std::size_t operator()(const corvane::FileCopyFailure &failure) const noexcept;
};
template <> struct std::hash<corvane::FileCopyProgress> {
    std::size_t operator()(const corvane::FileCopyProgress &progress) const noexcept;
};
