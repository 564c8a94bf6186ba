#pragma once

#include "model/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// Everything a machine's mirror knows about the agents' files there. Every path in it is
// canonical (MirrorPath::canonical). Saved as "mirror-state.json".
struct MirrorState {
    struct Pattern {
        std::string folder;
        std::int64_t depth = 0;
        std::string name;
        std::string kind;
        // The folder's pieces with empty and "." pieces dropped; ".." stays as it is.
        std::vector<std::string> folderComponents() const;
        bool operator==(const Pattern &) const = default;
    };
    struct Root {
        std::string provider;
        std::string path;
        std::vector<Pattern> patterns;
        bool operator==(const Root &) const = default;
    };
    struct Stat {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        double modified = 0;
        bool operator==(const Stat &) const = default;
    };
    struct Copy {
        std::int64_t bytes = 0;
        std::uint64_t remoteInode = 0;
        double modified = 0;
        std::uint64_t localInode = 0;
        std::optional<double> remoteModified;
        bool operator==(const Copy &) const = default;
    };
    struct Incoming {
        // A fresh UUID's text and ".part": the part file inside the ".incoming" folder.
        std::string name;
        std::uint64_t remoteInode = 0;
        std::int64_t bytes = 0;
        double listedModified = 0;
        bool operator==(const Incoming &) const = default;
    };
    struct Entry {
        std::string kind;
        std::optional<Stat> listed;
        std::optional<Copy> copy;
        std::optional<Incoming> incoming;
        std::optional<std::string> small;
        bool needsWhole = false;
        bool awaitedByFirstSync = false;
        std::int64_t failures = 0;
        // The local side holds the listed version of the file.
        bool isCaughtUp() const;
        bool operator==(const Entry &) const = default;
    };

    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::string machine;
    bool hasCompleteListing = false;
    bool isFirstSyncDone = false;
    std::vector<Root> roots;
    std::map<std::string, Stat> executables;
    std::map<std::string, Entry> files;
    std::set<std::string> deniedFolders;
    std::set<std::string> existingFolders;
    std::vector<Root> retiredRoots;
    // Kept in memory only.
    bool listedSinceLoad = false;

    static MirrorState fresh(std::string machine);

    bool isDenied(const std::string &path) const;
    // At or under a retired root and under no current one.
    bool isRetired(const std::string &path) const;

    // A part file name of the form the mirror makes: a UUID's text and ".part".
    static bool isPartName(const std::string &name);

    Json toJson() const;
    // Throws std::invalid_argument for a missing required key or a mistyped value.
    static MirrorState fromJson(const Json &json);
};

} // namespace corvane::core
