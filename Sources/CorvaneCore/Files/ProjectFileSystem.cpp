/*
 * Holds what does not depend on how a computer's files are reached: refusing defaults for
 * operations a subclass may not offer, and path questions answered from the virtual home,
 * protectedRoots and isCaseSensitive. Two kinds of comparison live here and must not be mixed.
 * Those built on matchKey, which rebased and isAtOrUnder rest on, ignore a trailing "/" and, where
 * the computer does, letter case. isProtected, isHomeOrAbove and abbreviated compare the text as
 * given, so their callers pass a path already in its final spelling.
 */
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {
namespace {

// A text shorter than the prefix simply compares unequal, so callers need no length check.
bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The home folder without one trailing "/".
std::string trimmedHome(const std::string &home) {
    // The length check keeps a home of "/" from becoming an empty text.
    if (home.size() >= 2 && home.back() == '/')
        return home.substr(0, home.size() - 1);
    return home;
}

} // namespace

// The refusals here and below are what a subclass gets until it overrides them; callers see an
// ordinary ProjectFileError.
FileStat ProjectFileSystem::createFolder(const std::string &) {
    throw ProjectFileError::failed("folders can't be made here");
}

FileMove ProjectFileSystem::moveEntry(const std::string &, const std::string &) {
    throw ProjectFileError::failed("nothing can be moved here");
}

FileRemoval ProjectFileSystem::removeEntry(const std::string &) {
    throw ProjectFileError::failed("nothing can be removed here");
}

FileCopy ProjectFileSystem::copyIn(const std::filesystem::path &, const std::string &, bool,
                                   const CopyProgress &) {
    throw ProjectFileError::failed("nothing can be copied here");
}

// Drops the plan and goes through the virtual overload above, so a subclass that overrides only
// that one serves both calls.
FileCopy ProjectFileSystem::copyIn(const std::optional<FileCopyPlan> &,
                                   const std::filesystem::path &from, const std::string &to,
                                   bool replacing, const CopyProgress &progress) {
    return copyIn(from, to, replacing, progress);
}

Stream<ProjectFileEvent> ProjectFileSystem::eventsForFiles(const std::vector<std::string> &files) {
    std::vector<std::string> folders;
    for (const std::string &file : files) {
        // Duplicates are found by exact text and the first one met keeps its place: "/a/x", "/b/y"
        // and "/a/z" lead to watching "/a", then "/b".
        std::string folder = FilePathText::parent(file);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return eventsUnder(folders);
}

std::optional<std::string> ProjectFileSystem::folderOfProcess(std::int32_t) {
    return std::nullopt;
}

// A key is for comparing only: on a case-insensitive computer it has lost the entry's own letter
// case, so it must not be shown or stored as the path.
std::string ProjectFileSystem::matchKey(const std::string &path) const {
    std::string key = FilePathText::trimmed(path);
    return isCaseSensitive() ? key : unicode::lowercased(key);
}

// Passes the folder as both ends, since only whether rebased answers matters here, not the path it
// builds.
bool ProjectFileSystem::isAtOrUnder(const std::string &path, const std::string &folder) const {
    return rebased(path, folder, folder).has_value();
}

std::optional<std::string> ProjectFileSystem::rebased(const std::string &path,
                                                      const std::string &from,
                                                      const std::string &to) const {
    // Matching is done on the keys, cutting on the trimmed texts. Where letter case is ignored,
    // "/Work/App/a.txt" moved from "/work/app" to "/new" matches the prefix "/work/app/", is cut
    // at 9 + 1 = 10 and becomes "/new/a.txt".
    std::string trimmedPath = FilePathText::trimmed(path);
    std::string trimmedFrom = FilePathText::trimmed(from);
    std::string pathKey = matchKey(trimmedPath);
    std::string fromKey = matchKey(trimmedFrom);
    std::string trimmedTo = FilePathText::trimmed(to);
    if (pathKey == fromKey)
        return trimmedTo;
    // The closing "/" keeps "/work/apple" from counting as under "/work/app". The root already
    // ends in one, and "//" would match nothing.
    std::string prefix = fromKey == "/" ? "/" : fromKey + "/";
    if (!startsWith(pathKey, prefix))
        return std::nullopt;
    // The rest keeps the path's own letter case; lower-casing may change byte lengths, so the
    // rest is cut by the old folder's own length.
    std::size_t cut = trimmedFrom == "/" ? 1 : trimmedFrom.size() + 1;
    // The match was made on keys, whose lengths may differ from the texts', so the cut is checked:
    // substr throws when it starts past the end.
    if (cut > trimmedPath.size())
        return std::nullopt;
    std::string rest = trimmedPath.substr(cut);
    return trimmedTo == "/" ? "/" + rest : trimmedTo + "/" + rest;
}

// Compares by key, so on a case-insensitive computer another spelling of a protected folder is
// still recognised; isProtected does not do this.
bool ProjectFileSystem::isUnderProtectedRoot(const std::string &path) const {
    std::string pathKey = matchKey(path);
    for (const std::string &root : protectedRoots()) {
        std::string rootKey = matchKey(root);
        if (pathKey == rootKey)
            return true;
        if (rootKey == "/" ? startsWith(pathKey, "/") : startsWith(pathKey, rootKey + "/"))
            return true;
    }
    return false;
}

bool ProjectFileSystem::holdsProtected(const std::string &resolvedPath) const {
    // The arguments are turned round on purpose: the question is whether the root lies at or under
    // the path. "/Users/me" holds a root "/Users/me/.data", though it is not itself under it.
    for (const std::string &root : protectedRoots())
        if (isAtOrUnder(root, resolvedPath))
            return true;
    return isAtOrUnder(home(), resolvedPath);
}

bool ProjectFileSystem::isProtected(const std::string &resolvedPath) const {
    for (const std::string &root : protectedRoots()) {
        if (resolvedPath == root)
            return true;
        std::string prefix = !root.empty() && root.back() == '/' ? root : root + "/";
        if (startsWith(resolvedPath, prefix))
            return true;
    }
    return false;
}

// Here the path becomes the prefix and home is the text searched: with home "/Users/me", "/Users"
// gives "/Users/" and matches, while "/Users/m" gives "/Users/m/" and does not. A path of "/" is
// kept as it is and matches every absolute home.
bool ProjectFileSystem::isHomeOrAbove(const std::string &path) const {
    std::string homePath = trimmedHome(home());
    if (path == homePath)
        return true;
    std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
    return startsWith(homePath, prefix);
}

CORVANE_STRING_WARNINGS_OFF
std::string ProjectFileSystem::abbreviated(const std::string &path) const {
    std::string homePath = trimmedHome(home());
    if (path == homePath)
        return "~";
    // The "/" in the test leaves "/Users/me2" alone when home is "/Users/me"; the cut keeps that
    // "/", so "/Users/me/src" becomes "~/src".
    if (startsWith(path, homePath + "/"))
        return "~" + path.substr(homePath.size());
    return path;
}
CORVANE_STRING_WARNINGS_ON

FileKey ProjectFileSystem::keyForResolved(const std::string &resolvedPath) const {
    return FileKey{machine(), resolvedPath};
}

FileLocation ProjectFileSystem::location(const std::string &path) const {
    return FileLocation{machine(), path};
}

FileMove ProjectFileSystem::renameEntry(const std::string &path, const std::string &newName) {
    if (!FilePathText::isPlainName(newName))
        throw ProjectFileError::failed(FilePathText::quoted(newName) + " can't be used as a name");
    // Trimmed first so that a trailing "/" does not affect which folder is taken as the parent.
    const std::string folder = FilePathText::parent(FilePathText::trimmed(path));
    const std::string destination = folder == "/" ? "/" + newName : folder + "/" + newName;
    return moveEntry(path, destination);
}

Date dateOf(const FileTime &time) {
    // Both parts are added before the cast, so whatever is finer than Date's own tick is cut off
    // once, from the sum.
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds)));
}

} // namespace corvane::core
