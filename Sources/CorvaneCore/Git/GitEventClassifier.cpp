/*
 * Maps a changed path to the follow-up work it calls for by comparing text alone. The git
 * directories are tested before the working tree, because .git usually lies inside the root, where
 * the tree rule ignores everything under a .git component. Targets are bits in one value, and an
 * empty value means there is nothing to do.
 */
#include "CorvaneCore/Git/GitEventClassifier.h"

namespace corvane::core {

namespace {

using Targets = GitEventClassifier::Targets;

// The name of the path below the folder: empty at the folder itself, absent outside it.
std::optional<std::string_view> nameBelow(std::string_view path, std::string_view folder) {
    if (path == folder)
        return std::string_view();
    if (folder == "/")
        return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
    // The slash test keeps "/work/app2" from counting as below "/work/app", and the size test
    // before it keeps the index in range.
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/')
        return path.substr(folder.size() + 1);
    return std::nullopt;
}

// Compares whole components, so "lib/.git/config" matches but ".github/x" does not.
bool hasGitComponent(std::string_view name) {
    while (!name.empty()) {
        std::size_t end = name.find('/');
        if (name.substr(0, end) == ".git")
            return true;
        if (end == std::string_view::npos)
            break;
        name.remove_prefix(end + 1);
    }
    return false;
}

Targets of(std::uint8_t raw) {
    return Targets{raw};
}

} // namespace

Targets GitEventClassifier::classify(std::string_view path) const {
    const auto inOwn = nameBelow(path, gitDirectory);
    const auto inCommon = nameBelow(path, commonGitDirectory);
    // git's lock files come and go around every write; the renamed result is what counts.
    if ((inOwn || inCommon) && path.ends_with(".lock"))
        return {};

    const bool sameDirectories = gitDirectory == commonGitDirectory;
    // A linked worktree's git directory normally lies inside the common one, so its paths match
    // both and this test must come first. Otherwise its HEAD would be seen as "worktrees/a/HEAD"
    // and dropped.
    if (!sameDirectories && inOwn) {
        if (*inOwn == "HEAD")
            return of(Targets::head);
        if (*inOwn == "index")
            return of(Targets::changes);
        if (inOwn->starts_with("reftable/"))
            return of(Targets::head);
        return {};
    }

    if (inCommon) {
        std::string_view name = *inCommon;
        if (sameDirectories && name == "HEAD")
            return of(Targets::head);
        if (sameDirectories && name == "index")
            return of(Targets::changes);
        // These files hold many references and the path does not tell which one moved, so the
        // upstream counts as touched too.
        if (name == "packed-refs" || name.starts_with("reftable/"))
            return of(Targets::head | Targets::upstream);
        if (name == "refs" || name.starts_with("refs/")) {
            if (upstreamReferences.contains(std::string(name)))
                return of(Targets::head | Targets::upstream);
            return of(Targets::head);
        }
        return {};
    }

    if (const auto inTree = nameBelow(path, root)) {
        if (inTree->empty())
            return of(Targets::changes);
        if (hasGitComponent(*inTree))
            return {};
        if (*inTree == ".gitignore")
            return of(Targets::changes | Targets::watchedFolders);
        return of(Targets::changes);
    }
    return {};
}

std::set<std::string>
GitEventClassifier::upstreamReferencesFor(const std::optional<GitUpstream> &upstream) {
    if (!upstream)
        return {};
    // The name alone does not tell a remote branch from a local one, so both spellings are kept:
    // "origin/main" gives "refs/remotes/origin/main" and "refs/heads/origin/main".
    return {"refs/remotes/" + upstream->name, "refs/heads/" + upstream->name};
}

} // namespace corvane::core
