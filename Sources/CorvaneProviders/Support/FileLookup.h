#pragma once

#include "model/FileMetadata.h"
#include "model/FileSystemReading.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::providers {

// What one look at a file told: it is there, it is gone, or the look failed. Discovery must
// never take a failed look for a deleted file.
class FileLookup {
public:
    enum class Kind { found, gone, unknown };

    static FileLookup found(FileMetadata metadata) { return FileLookup(Kind::found, metadata); }
    static FileLookup gone() { return FileLookup(Kind::gone, std::nullopt); }
    static FileLookup unknown() { return FileLookup(Kind::unknown, std::nullopt); }

    Kind kind() const { return kind_; }
    // Set for `found` only.
    const std::optional<FileMetadata> &metadata() const { return metadata_; }

    bool operator==(const FileLookup &) const = default;

private:
    FileLookup(Kind kind, std::optional<FileMetadata> metadata)
        : kind_(kind), metadata_(metadata) {}

    Kind kind_;
    std::optional<FileMetadata> metadata_;
};

// The same three answers for a folder listing.
class FolderLookup {
public:
    enum class Kind { found, gone, unknown };

    static FolderLookup found(std::vector<std::filesystem::path> entries) {
        return FolderLookup(Kind::found, std::move(entries));
    }
    static FolderLookup gone() { return FolderLookup(Kind::gone, {}); }
    static FolderLookup unknown() { return FolderLookup(Kind::unknown, {}); }

    Kind kind() const { return kind_; }
    // The entries as the port listed them; empty unless `found`.
    const std::vector<std::filesystem::path> &entries() const { return entries_; }

    bool operator==(const FolderLookup &) const = default;

private:
    FolderLookup(Kind kind, std::vector<std::filesystem::path> entries)
        : kind_(kind), entries_(std::move(entries)) {}

    Kind kind_;
    std::vector<std::filesystem::path> entries_;
};

// Neither throws: a failure of the port is `unknown`; only a port that says nothing is there
// gives `gone`.
FileLookup lookup(FileSystemReading &fileSystem, const std::filesystem::path &url);
// A folder that cannot be listed is `gone` only when it does not exist.
FolderLookup lookupFolder(FileSystemReading &fileSystem, const std::filesystem::path &folder);

} // namespace corvane::providers
