/*
 * Resolves symbolic links one path component at a time, so that it can give up before touching
 * anything at or below an autofs mount point, where a lookup may start a mount and block. The
 * mount points come from the kernel's mountinfo text, unless the caller passes its own list. Every
 * component, including those that come from a link's target, goes through the same queue and the
 * same mount point test.
 */
#include "CorvaneCore/Files/Automounts.h"

#include "CorvaneCore/System/ReadLink.h"
#include "model/PathPieces.h"
#include "model/Unicode.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

// Bounds the links followed for one path, so links that form a loop end in no answer.
constexpr int linkLimit = 32;

// mountinfo writes space, tab, newline and backslash in paths as three octal digits.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "My\040Disk" becomes "My Disk": 0 * 64 + 4 * 8 + 0 is 32, a space. A backslash without
        // three octal digits after it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1,
                        field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> components(std::string_view path) {
    const auto pieces = pathpieces::nonEmpty(path);
    return {pieces.begin(), pieces.end()};
}

} // namespace

std::vector<std::string> Automounts::pointsFromMountInfo(std::string_view mountInfo) {
    std::set<std::string> points;
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        // id parent major:minor root mount-point options [optional...] - type source options
        auto separator = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so the type is found from the "-" that ends them,
        // while the mount point always has index 4.
        if (fields.size() < 5 || separator == fields.end() || separator + 1 == fields.end())
            continue;
        if (*(separator + 1) == "autofs")
            points.insert(unescaped(fields[4]));
    }
    return {points.begin(), points.end()};
}

const std::vector<std::string> &Automounts::points() {
    // Read on first use and kept for the life of the process, so later mounts do not appear. If
    // the file cannot be read the list is empty, and no path counts as automounted.
    static const std::vector<std::string> read = [] {
        std::ifstream file("/proc/self/mountinfo");
        std::stringstream text;
        text << file.rdbuf();
        return pointsFromMountInfo(text.str());
    }();
    return read;
}

bool Automounts::isAutomounted(std::string_view path) {
    return isAutomounted(path, points());
}

bool Automounts::isAutomounted(std::string_view path, const std::vector<std::string> &points) {
    for (const std::string &point : points) {
        if (path == point)
            return true;
        // "/" already ends in the separator that the test below expects after the point, so it
        // needs a case of its own.
        if (point == "/")
            return !path.empty() && path.front() == '/';
        // The separator must follow directly: "/net" covers "/net/host" but not "/network".
        if (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
            path[point.size()] == '/')
            return true;
    }
    return false;
}

std::optional<std::string> Automounts::resolved(const std::string &path) {
    return resolved(path, points());
}

std::optional<std::string> Automounts::resolved(const std::string &path,
                                                const std::vector<std::string> &points) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> initial = components(path);
    std::deque<std::string> pending(initial.begin(), initial.end());
    std::string prefix;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        // Links in the prefix are already replaced, so dropping its last component gives the true
        // parent. At the root the prefix stays empty.
        if (part == "..") {
            std::size_t slash = prefix.rfind('/');
            prefix = slash == std::string::npos ? std::string() : prefix.substr(0, slash);
            continue;
        }
        std::string candidate = prefix + "/" + part;
        // Must come before lstat, which could itself set off the mount.
        if (isAutomounted(candidate, points))
            return std::nullopt;
        struct stat record {};
        if (::lstat(candidate.c_str(), &record) != 0)
            return std::nullopt;
        if (!S_ISLNK(record.st_mode)) {
            prefix = std::move(candidate);
            continue;
        }
        if (++links > linkLimit)
            return std::nullopt;
        const auto link = readLink(candidate);
        if (!link || link->empty())
            return std::nullopt;
        std::string target = unicode::repairUtf8(*link);
        // A relative target continues from the folder that holds the link, since the prefix has
        // not taken the link's own name.
        if (target.front() == '/')
            prefix.clear();
        std::vector<std::string> targetParts = components(target);
        // If b in "/a/b/c" links to "../x", the queue becomes "..", "x", "c" and the result is
        // "/x/c".
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }
    return prefix.empty() ? "/" : prefix;
}

} // namespace corvane::core
