/*
 * Sorts the folder a program runs from into settled, temporary or read-only. factsOf gathers the
 * evidence from the file system and the environment, and of(Facts) turns it into a verdict without
 * touching either, so the order of precedence stands in one place. The remaining functions chain
 * these two or put the verdict into words.
 */
#include "CorvaneUI/App/LaunchLocation.h"

#include "CorvaneUI/App/ApplicationsCopy.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace corvane::ui {

namespace {

// Compares whole path components, not characters: /tmp/x lies in /tmp, /tmpfoo does not. The
// folder counts as inside itself.
bool isInside(const std::filesystem::path &path, const std::filesystem::path &folder) {
    auto pathPart = path.begin();
    for (const auto &folderPart : folder) {
        // A trailing slash, as in "/tmp/", ends the iteration with an empty component that would
        // match nothing.
        if (folderPart.empty())
            continue;
        if (pathPart == path.end() || *pathPart != folderPart)
            return false;
        ++pathPart;
    }
    return true;
}

// Resolves links in the part of the path that exists. On an error it only tidies the text, so the
// caller gets a usable path and no exception.
std::filesystem::path canonicalOrSame(const std::filesystem::path &path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

std::vector<std::filesystem::path> temporaryFolders() {
    std::vector<std::filesystem::path> folders{"/tmp", "/var/tmp", "/dev/shm"};
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folders.emplace_back(tmp);
    // Resolved like the application folder, since the two are compared component by component and
    // a linked TMPDIR would otherwise not match.
    for (auto &folder : folders)
        folder = canonicalOrSame(folder);
    return folders;
}

} // namespace

LaunchLocation launchLocation::of(const Facts &facts) {
    // Must come before the other checks: a build under /tmp has both flags set and still counts as
    // settled.
    if (facts.isInBuildFolder || facts.isInInstallFolder)
        return LaunchLocation::settled;
    if (facts.isInTemporaryFolder)
        return LaunchLocation::translocated;
    // Reached only outside temporary folders, so a read-only mount below /tmp is reported as
    // translocated.
    if (facts.isOnReadOnlyVolume)
        return LaunchLocation::readOnlyVolume;
    return LaunchLocation::settled;
}

launchLocation::Facts
launchLocation::factsOf(const std::filesystem::path &applicationFolder,
                        const std::vector<std::filesystem::path> &installFolders) {
    const auto folder = canonicalOrSame(applicationFolder);
    Facts facts;
    // Only a direct child counts: with /a/b as install folder, /a/b/c matches and /a/b/c/d does
    // not.
    for (const auto &install : installFolders)
        if (!install.empty() && folder.parent_path() == canonicalOrSame(install))
            facts.isInInstallFolder = true;
    for (auto at = folder; !at.empty(); at = at.parent_path()) {
        // With an error code, a folder that cannot be looked into counts as having no
        // CMakeCache.txt instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(at / "CMakeCache.txt", error)) {
            facts.isInBuildFolder = true;
            break;
        }
        // The parent of "/" is "/" again, so the empty-path test alone would never end the loop.
        if (at == at.root_path())
            break;
    }
    for (const auto &temporary : temporaryFolders())
        if (isInside(folder, temporary))
            facts.isInTemporaryFolder = true;
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0)
        facts.isOnReadOnlyVolume = (volume.f_flag & ST_RDONLY) != 0;
    return facts;
}

LaunchLocation launchLocation::of(const std::filesystem::path &applicationFolder,
                                  const std::vector<std::filesystem::path> &installFolders) {
    return of(factsOf(applicationFolder, installFolders));
}

LaunchLocation launchLocation::ofCopy(const std::filesystem::path &applicationFolder,
                                      const std::filesystem::path &home) {
    return of(applicationFolder, ApplicationsCopy::folders(ApplicationsCopy::systemPrefix, home));
}

std::string_view launchLocation::place(LaunchLocation location) {
    switch (location) {
    case LaunchLocation::settled:
        return "where it is";
    case LaunchLocation::translocated:
        return "a temporary folder";
    case LaunchLocation::readOnlyVolume:
        return "a disk it can’t write to";
    }
    return "where it is";
}

std::string_view launchLocation::caseName(LaunchLocation location) {
    switch (location) {
    case LaunchLocation::settled:
        return "settled";
    case LaunchLocation::translocated:
        return "translocated";
    case LaunchLocation::readOnlyVolume:
        return "readOnlyVolume";
    }
    return "settled";
}

} // namespace corvane::ui
