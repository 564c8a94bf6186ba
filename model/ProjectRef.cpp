/*
 * Derives names and the main work tree's folder from the paths that a project reference holds.
 * Nothing here consults the disk or runs git: the answers come from the text of the paths alone.
 * isLinkedWorktree is the gate for the repository name, the parent folder and the two-part display
 * name, and the parent's key is built from the parent folder in turn.
 */
#include "model/ProjectRef.h"

#include "model/Hashing.h"
#include "model/PathPieces.h"
#include "model/Unicode.h"

#include <vector>

namespace corvane {

namespace {

// The last component of a path as written, ignoring a directory mark; "/" for the root.
std::string lastComponent(const std::filesystem::path &url) {
    auto pieces = pathpieces::nonEmpty(url.native());
    // No pieces means either the root or an empty path, and only the root has a name.
    if (pieces.empty())
        return url.native().starts_with('/') ? "/" : "";
    return std::string(pieces.back());
}

} // namespace

namespace RepositoryName {

std::optional<std::string> ofCommonGitDirectory(std::string_view path) {
    auto pieces = pathpieces::nonEmpty(path);
    if (pieces.empty())
        return std::nullopt;
    // "/src/app/.git" gives "app", while "/.git" has no folder name before it and gives nothing.
    if (pieces.back() == ".git") {
        if (pieces.size() == 1)
            return std::nullopt;
        return std::string(pieces[pieces.size() - 2]);
    }
    std::string_view name = pieces.back();
    // "/srv/tool.git" gives "tool"; the hidden-name test below sees the name after this cut.
    if (name.ends_with(".git"))
        name.remove_suffix(4);
    if (name.empty() || name.starts_with('.'))
        return std::nullopt;
    return std::string(name);
}

} // namespace RepositoryName

std::string ProjectRef::folderName() const {
    return lastComponent(path);
}

bool ProjectRef::isLinkedWorktree() const {
    // A true result guarantees that commonGitDirectory is present, which the callers rely on when
    // they dereference it without a check of their own.
    if (!gitDirectory || !commonGitDirectory)
        return false;
    // Canonical forms are compared so that a trailing "/" or a ".." in one path does not make an
    // ordinary checkout look like a linked worktree.
    return !unicode::canonicallyEqual(ProjectKey::canonicalFor(machine, *gitDirectory),
                                      ProjectKey::canonicalFor(machine, *commonGitDirectory));
}

std::optional<std::string> ProjectRef::repositoryName() const {
    if (!isLinkedWorktree())
        return std::nullopt;
    return RepositoryName::ofCommonGitDirectory(commonGitDirectory->native());
}

std::optional<std::filesystem::path> ProjectRef::worktreeParent() const {
    if (!isLinkedWorktree() || lastComponent(*commonGitDirectory) != ".git")
        return std::nullopt;
    std::string canonical = ProjectKey::canonicalFor(machine, *commonGitDirectory);
    // The canonical form ends in "/.git"; what is left is the folder that holds it.
    std::string parent = canonical.substr(0, canonical.rfind('/'));
    // For "/.git" the last "/" is at position 0, so nothing is left and the parent is the root.
    if (parent.empty())
        return std::filesystem::path("/");
    return std::filesystem::path(parent + "/");
}

std::optional<ProjectKey> ProjectRef::worktreeParentKey() const {
    auto parent = worktreeParent();
    if (!parent)
        return std::nullopt;
    return ProjectKey(machine, *parent);
}

std::string ProjectRef::displayName() const {
    std::string folder = folderName();
    if (!isLinkedWorktree())
        return folder;
    auto repository = RepositoryName::ofCommonGitDirectory(commonGitDirectory->native());
    if (!repository || unicode::canonicallyEqual(*repository, folder))
        return folder;
    return *repository + " \u00b7 " + folder;
}

} // namespace corvane

std::size_t
std::hash<corvane::ProjectRef>::operator()(const corvane::ProjectRef &ref) const noexcept {
    std::size_t seed = 0;
    auto combinePath = [&seed](const std::optional<std::filesystem::path> &url) {
        // Presence is mixed in before the value, so that the same path held in a different
        // optional field gives a different sequence.
        corvane::hashCombine(seed, url.has_value() ? 1 : 0);
        if (url)
            corvane::hashCombine(seed, std::filesystem::hash_value(*url));
    };
    corvane::hashCombine(seed, std::filesystem::hash_value(ref.path));
    combinePath(ref.repositoryRoot);
    combinePath(ref.gitDirectory);
    combinePath(ref.commonGitDirectory);
    corvane::hashCombine(seed, ref.isMissing);
    corvane::hashCombine(seed, ref.machine);
    return seed;
}
