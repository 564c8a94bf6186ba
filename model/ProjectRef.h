#pragma once

#include "model/MachineID.h"
#include "model/ProjectKey.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

namespace RepositoryName {

// The repository's name from its common git directory: the folder holding ".git", or a bare
// repository's folder name without its ".git" ending. Nothing for a name that is empty or
// hidden (except the folder that holds ".git", which is taken as it is).
std::optional<std::string> ofCommonGitDirectory(std::string_view path);

} // namespace RepositoryName

// A project folder with what git says about it, on this computer (machine absent) or a remote
// one. A path ending in "/" is marked as a directory and differs from the same path unmarked.
struct ProjectRef {
    std::filesystem::path path;
    std::optional<std::filesystem::path> repositoryRoot;
    std::optional<std::filesystem::path> gitDirectory;
    std::optional<std::filesystem::path> commonGitDirectory;
    bool isMissing = false;
    std::optional<MachineID> machine;

    bool operator==(const ProjectRef &) const = default;

    ProjectKey key() const { return ProjectKey(machine, path); }
    ProjectKey id() const { return key(); }

    // The last component of the path ("/" for the root).
    std::string folderName() const;

    // A linked worktree has its own git directory apart from the repository's common one.
    bool isLinkedWorktree() const;
    // Only for a linked worktree.
    std::optional<std::string> repositoryName() const;
    // The main work tree's folder, when the common git directory is its ".git" folder (a bare
    // repository has no main work tree).
    std::optional<std::filesystem::path> worktreeParent() const;
    std::optional<ProjectKey> worktreeParentKey() const;

    // The folder name, or "<repository> · <folder>" for a linked worktree whose folder is named
    // differently from its repository.
    std::string displayName() const;
};

} // namespace corvane

template <> struct std::hash<corvane::ProjectRef> {
    std::size_t operator()(const corvane::ProjectRef &ref) const noexcept;
};
