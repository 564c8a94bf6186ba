#pragma once

#include "model/ProjectKey.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::ui {

struct ProjectGroup;

// A folder on its way into a user project: its key, the name shown for it, and the repository's
// common git directory when the folder is a repository's own folder (never for a linked
// worktree), so that the rule also takes in the repository's other worktrees.
struct ProjectFolderCandidate {
    ProjectKey key;
    std::string name;
    std::optional<std::string> commonGitDirectory;

    // The candidate for a list group's folder; none for the group without a folder.
    static std::optional<ProjectFolderCandidate> fromGroup(const ProjectGroup &group);
    // A folder path as a candidate stores it: as written, without trailing slashes.
    static std::string spelled(const std::filesystem::path &url);

    bool operator==(const ProjectFolderCandidate &) const = default;
};

} // namespace corvane::ui

template <> struct std::hash<corvane::ui::ProjectFolderCandidate> {
    std::size_t operator()(const corvane::ui::ProjectFolderCandidate &candidate) const noexcept;
};
