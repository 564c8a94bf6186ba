/*
 * Decides which remote paths belong to the mirror, by comparing path pieces below each root with
 * that root's patterns. match tests a file at its exact depth, while mayContain tests whether a
 * folder lies on the way to such a file.
 */
#include "CorvaneCore/Remote/Mirror/MirrorLayout.h"

#include "CorvaneCore/Remote/Scripts/MirrorPath.h"

#include <algorithm>
#include <fnmatch.h>

namespace corvane::core {

namespace {

bool fits(const std::vector<std::string> &rest, const MirrorState::Pattern &pattern) {
    const auto folder = pattern.folderComponents();
    // For folder "a/b" and depth 2, "a/b/x/y.log" has the needed four pieces and "a/b/y.log" does
    // not. The length test must come before std::equal, which would otherwise read past a short
    // path.
    if (pattern.depth < 1 ||
        rest.size() != folder.size() + static_cast<std::size_t>(pattern.depth) ||
        !std::equal(folder.begin(), folder.end(), rest.begin())) {
        return false;
    }
    return ::fnmatch(pattern.name.c_str(), rest.back().c_str(), 0) == 0;
}

} // namespace

std::optional<MirrorLayout::Match> MirrorLayout::match(const std::string &path) const {
    for (const MirrorState::Root &root : roots) {
        const auto rest = MirrorPath::relative(path, root.path);
        // The root itself has no pieces left and is never a match.
        if (!rest || rest->empty()) {
            continue;
        }
        for (const MirrorState::Pattern &pattern : root.patterns) {
            if (fits(*rest, pattern)) {
                return Match{root, pattern};
            }
        }
    }
    return std::nullopt;
}

bool MirrorLayout::mayContain(const std::string &folder) const {
    for (const MirrorState::Root &root : roots) {
        const auto rest = MirrorPath::relative(folder, root.path);
        if (!rest) {
            continue;
        }
        if (rest->empty()) {
            return true;
        }
        for (const MirrorState::Pattern &pattern : root.patterns) {
            const auto components = pattern.folderComponents();
            const std::size_t shared = std::min(components.size(), rest->size());
            // The comparison is strict because a file sits at exactly that depth and its folder
            // lies above it. With folder "a/b" and depth 1, "a" and "a/b" pass, but "a/b/c" has
            // three pieces and fails. Signed arithmetic keeps a negative depth from wrapping.
            if (static_cast<std::int64_t>(rest->size()) <
                    static_cast<std::int64_t>(components.size()) + pattern.depth &&
                std::equal(components.begin(),
                           components.begin() + static_cast<std::ptrdiff_t>(shared),
                           rest->begin())) {
                return true;
            }
        }
    }
    return false;
}

} // namespace corvane::core
