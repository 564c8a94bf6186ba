#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::core {

// A file or folder of this computer walked once and described for copying elsewhere: the
// entries in depth-first pre-order (a folder before its contents, siblings by name), with their
// paths below the top name, their permission bits and, for files, where to read them.
struct FileCopyPlan {
    struct Folder {
        std::string path;
        // Permission bits only (mode & 0777).
        std::uint16_t mode = 0;
        bool operator==(const Folder &) const = default;
    };
    struct File {
        std::string path;
        // The absolute local path the bytes are read from.
        std::string source;
        std::int64_t size = 0;
        std::uint16_t mode = 0;
        bool operator==(const File &) const = default;
    };
    struct Link {
        std::string path;
        // The link's text as stored, not followed.
        std::string target;
        bool operator==(const Link &) const = default;
    };
    using Item = std::variant<Folder, File, Link>;

    std::vector<Item> items;
    // The sum of the file items' sizes.
    std::int64_t bytes = 0;
    // Nested entries that are neither file, folder nor link, left out.
    std::int64_t skipped = 0;

    // Walks the local source (links not followed); throws ProjectFileError.
    static FileCopyPlan of(const std::string &source, const std::string &topName);
    // The same plan arriving under another top name; throws ProjectFileError for a bad name.
    FileCopyPlan arriving(const std::string &topName) const;
    // The folders' (path, mode), deepest first, plan order among equal depths: the order in
    // which a receiver restores folder permissions once the contents are in place.
    std::vector<std::pair<std::string, std::uint16_t>> foldersDeepestFirst() const;

    bool operator==(const FileCopyPlan &) const = default;
};

// The plan path of an item.
const std::string &planPath(const FileCopyPlan::Item &item);

} // namespace corvane::core

template <> struct std::hash<corvane::core::FileCopyPlan> {
    std::size_t operator()(const corvane::core::FileCopyPlan &plan) const noexcept;
};
