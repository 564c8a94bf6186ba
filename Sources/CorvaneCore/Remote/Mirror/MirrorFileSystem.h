/*
 * Declares a read-only file view that answers directory, metadata and read requests from a
 * MirrorTable. Requests come in as file paths, while the private helpers work on path strings and
 * hand back small answer structs. The only state is the shared table pointer, so several views can
 * read one table.
 */
#pragma once

#include "CorvaneCore/Remote/Mirror/MirrorTable.h"
#include "model/FileSystemReading.h"

#include <exception>
#include <memory>
#include <string>

namespace corvane::core {

// Carries the folder's path only for comparison: two errors are equal when their paths are, while
// what() gives the same fixed text for both.
class MirrorFileSystemError : public std::exception {
public:
    static MirrorFileSystemError folderNotListed(std::string path) {
        return MirrorFileSystemError(std::move(path));
    }
    const char *what() const noexcept override { return "no listing found this folder"; }
    bool operator==(const MirrorFileSystemError &other) const { return path_ == other.path_; }

private:
    explicit MirrorFileSystemError(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// A machine's files as its mirror holds them, in the machine's own paths: what the providers of
// that machine read. Throws MirrorError while the mirror cannot answer for a path yet.
class MirrorFileSystem final : public FileSystemReading {
public:
    explicit MirrorFileSystem(std::shared_ptr<MirrorTable> table) : table_(std::move(table)) {}

    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override;
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override;
    Bytes read(const std::filesystem::path &url) override;
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override;

private:
    struct FolderAnswer {
        enum class Kind { listing, empty, notListed, pending, notMirrored };
        // Until a kind is set the answer counts as pending, not as an empty folder.
        Kind kind = Kind::pending;
        MirrorTable::Children children;
    };
    struct Resolved {
        std::optional<Bytes> contents;
        std::filesystem::path copy;
    };
    FolderAnswer folderAnswer(const std::string &path) const;
    Resolved resolve(const std::string &path, const std::filesystem::path &url) const;

    // Shared ownership keeps the table alive for as long as this object exists.
    std::shared_ptr<MirrorTable> table_;
};

} // namespace corvane::core
