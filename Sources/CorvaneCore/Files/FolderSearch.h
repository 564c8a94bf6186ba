#pragma once

#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/SessionSummary.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One project folder with the time of its newest indexed activity.
struct FolderHit {
    ProjectRef project;
    Date lastActivityAt;

    // The folder's computer and its canonical path there.
    ProjectKey id() const;
    bool operator==(const FolderHit &) const = default;
};

// Finds project folders by the words of their names and paths, ranked in four tiers and then by
// recency. Hits are prepared (folded and split) once; each keystroke folds only the query.
struct FolderSearch {
    FolderSearch() = delete;

    static constexpr std::size_t limit = 4;
    // A query is searched only when one of its words is at least this long.
    static constexpr std::size_t minimumLength = 2;

    struct Candidate {
        FolderHit hit;
        std::vector<std::string> ownName;
        std::vector<std::string> displayName;
        // The own name's words, then the repository name's of a linked worktree.
        std::vector<std::string> own;
        // The path's words below the home folder, then `own`: what a hit must match at all.
        std::vector<std::string> path;
    };

    // One hit per project folder, carrying its most recently active session's project; newest
    // first. Sessions without a project or with a missing one give none.
    static std::vector<FolderHit> folders(const std::vector<SessionSummary> &sessions);
    static std::vector<Candidate> prepare(const std::vector<FolderHit> &hits,
                                          const std::string &home,
                                          const std::map<MachineID, std::string> &machineHomes);
    static std::vector<FolderHit>
    match(std::string_view query, const std::vector<Candidate> &candidates, std::size_t limit);

    // A folder's path components below a home (absent: a guess from the usual home layouts).
    static std::vector<std::string> components(const std::string &path,
                                               const std::optional<std::string> &home);
    // Later activity first; equal times by key text.
    static bool newestFirst(const FolderHit &a, const FolderHit &b);
    // Every query word begins a word of the list.
    static bool everyWordBegins(const std::vector<std::string> &query,
                                const std::vector<std::string> &words);
    // The query's folded words, or nothing when none is long enough to search for.
    static std::optional<std::vector<std::string>> searchWords(std::string_view query);
};

} // namespace corvane::core
