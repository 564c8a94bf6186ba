/*
 * Turns a list group's project into the folder candidate a user project can take in, and hashes
 * candidates so that unordered containers can hold them.
 */
#include "CorvaneUI/Projects/ProjectFolderCandidate.h"

#include "CorvaneUI/Browser/ProjectGroup.h"

namespace corvane::ui {

std::optional<ProjectFolderCandidate> ProjectFolderCandidate::fromGroup(const ProjectGroup &group) {
    if (!group.project)
        return std::nullopt;
    const ProjectRef &ref = *group.project;
    // Another machine's path has its own canonical form; the key joins machine and path, so equal
    // paths on two machines stay two folders.
    const std::string path = ref.machine ? ProjectKey::canonicalOnAnotherMachine(ref.path)
                                         : ProjectKey::canonical(ref.path);
    std::optional<std::string> commonGitDirectory;
    if (ref.commonGitDirectory && !ref.isLinkedWorktree())
        commonGitDirectory = spelled(*ref.commonGitDirectory);
    return ProjectFolderCandidate{ProjectKey(ref.machine, path), ref.displayName(),
                                  commonGitDirectory};
}

std::string ProjectFolderCandidate::spelled(const std::filesystem::path &url) {
    std::string text = url.string();
    // The size test keeps the root: "/src/app//" becomes "/src/app" while "/" stays, and an empty
    // text never reaches back().
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace corvane::ui

std::size_t std::hash<corvane::ui::ProjectFolderCandidate>::operator()(
    const corvane::ui::ProjectFolderCandidate &candidate) const noexcept {
    std::size_t seed = std::hash<corvane::ProjectKey>()(candidate.key);
    seed ^= std::hash<std::string>()(candidate.name) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    // Takes in the same three fields that equality compares, so equal candidates hash alike.
    if (candidate.commonGitDirectory)
        seed ^= std::hash<std::string>()(*candidate.commonGitDirectory) + 0x9e3779b9 + (seed << 6) +
                (seed >> 2);
    return seed;
}
