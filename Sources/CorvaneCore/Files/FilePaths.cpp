/*
 * Resolves symbolic links in paths that may not exist yet and derives the text keys by which paths
 * are compared. The system's realpath is tried first; when it fails, the code reads links itself
 * and climbs to the nearest ancestor that does resolve, then puts the missing names back. Failures
 * are not reported: the caller gets the best path that could be worked out, so a returned path is
 * no proof that anything is there.
 */
#include "CorvaneCore/Files/FilePaths.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/System/ReadLink.h"
#include "model/Unicode.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace corvane::core {
namespace {

// Bounds both the recursion and the loop in resolved; links that point at each other would
// otherwise be followed forever.
constexpr int linkHopLimit = 32;

std::optional<std::string> realPath(const std::string &path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// "." and ".." segments removed by text alone.
std::filesystem::path standardized(const std::filesystem::path &url) {
    std::filesystem::path normal = url.lexically_normal();
    return normal.empty() ? url : normal;
}

std::filesystem::path withoutLast(const std::filesystem::path &url) {
    return std::filesystem::path(FilePathText::parent(url.string()));
}

std::filesystem::path destinationBeside(const std::string &destination,
                                        const std::filesystem::path &folder) {
    // A relative link target counts from the folder holding the link, not from the working
    // directory: "../x" read in /a/b means /a/x.
    if (!destination.empty() && destination.front() == '/')
        return std::filesystem::path(destination);
    return std::filesystem::path(FilePathText::joined(folder.string(), destination));
}

// If /data links to /mnt/d and "new" is missing, /data/new/x climbs twice, resolves /data and
// returns /mnt/d/new/x. A link whose target is missing is followed by a recursive call; once depth
// reaches the limit it is treated like a missing name.
std::filesystem::path canonicalAsFarAsItExists(const std::filesystem::path &given, int depth) {
    std::filesystem::path current = given;
    std::vector<std::string> trail;
    while (true) {
        std::string currentKey = FilePaths::key(current);
        std::optional<std::filesystem::path> found;
        if (auto real = realPath(currentKey)) {
            found = std::filesystem::path(*real);
        } else if (depth < linkHopLimit) {
            if (auto destination = readLink(currentKey)) {
                std::filesystem::path target =
                    standardized(destinationBeside(*destination, withoutLast(current)));
                found = canonicalAsFarAsItExists(target, depth + 1);
            }
        }
        if (found) {
            std::string result = FilePaths::key(*found);
            // The trail was collected from the last name upwards, so it is put back in reverse.
            for (auto name = trail.rbegin(); name != trail.rend(); ++name)
                result = FilePathText::joined(result, *name);
            return std::filesystem::path(result);
        }
        auto components = std::distance(current.begin(), current.end());
        // The parent of "/" is "/" again, so without this stop the climb would not end. Nothing
        // resolved, so the input goes back untouched.
        if (currentKey == "/" || currentKey.empty() || components < 2)
            return given;
        trail.push_back(FilePathText::name(currentKey));
        current = withoutLast(std::filesystem::path(currentKey));
    }
}

} // namespace

std::string FilePaths::key(const std::filesystem::path &url) {
    return FilePathText::trimmed(url.string());
}

std::string FilePaths::matchKey(const std::filesystem::path &url) {
    return unicode::lowercased(key(url));
}

std::filesystem::path FilePaths::canonicalDirectory(const std::filesystem::path &url) {
    if (auto real = realPath(url.string()))
        return std::filesystem::path(*real);
    return url;
}

std::filesystem::path FilePaths::canonicalAsFarAsItExists(const std::filesystem::path &url) {
    // The qualifier selects the free function above; the bare name would find this member instead.
    return core::canonicalAsFarAsItExists(url, 0);
}

std::filesystem::path FilePaths::resolved(const std::filesystem::path &url) {
    std::filesystem::path current = standardized(url);
    if (auto real = realPath(current.string()))
        return std::filesystem::path(*real);
    // Each pass makes the parent canonical and follows one link at the last name. If /a/link
    // points to a missing "gone", the first pass moves to /a/gone and the second finds no link
    // there and returns it. When the passes run out, the last target is returned as it stands.
    for (int pass = 0; pass < linkHopLimit; ++pass) {
        std::string name = FilePathText::name(current.string());
        std::filesystem::path parent = FilePaths::canonicalAsFarAsItExists(withoutLast(current));
        std::filesystem::path candidate(FilePathText::joined(key(parent), name));
        auto destination = readLink(candidate.string());
        if (!destination)
            return candidate;
        current = standardized(destinationBeside(*destination, parent));
    }
    return current;
}

bool FilePaths::isHomeOrAbove(const std::filesystem::path &url, const std::filesystem::path &home) {
    // This computer's file systems tell letter cases apart, so the keys compare exactly.
    std::string homeKey = key(home);
    std::string otherKey = key(url);
    if (homeKey == otherKey)
        return true;
    // Adding "/" to the root would give "//", which begins no ordinary home path, so the root is
    // handled apart.
    if (otherKey == "/")
        return homeKey.rfind('/', 0) == 0;
    // The added "/" makes "/home" count as above "/home/u" but not "/hom".
    return homeKey.rfind(otherKey + "/", 0) == 0;
}

} // namespace corvane::core
