/*
 * Turns a link's resolved path into a short display text by plain string comparison, and builds
 * the tooltip sentence around it.
 */
#include "CorvaneUI/Files/SymbolicLink.h"

namespace corvane::ui {

namespace {

// The rest of `path` after `base` and a "/", when it lies inside it.
bool inside(const std::string &path, const std::string &base, std::string &rest) {
    // The slash test keeps "/a/bc" from counting as inside "/a/b". The size test refuses the base
    // itself, also when written "/a/b/".
    if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return false;
    rest = path.substr(base.size() + 1);
    return true;
}

} // namespace

std::string SymbolicLink::target(const std::string &resolved, const std::vector<std::string> &roots,
                                 const std::string &homeKey) {
    std::string rest;
    // Roots go before home: a project under the home folder gives "src/x", not "~/project/src/x".
    for (const std::string &root : roots)
        if (inside(resolved, root, rest))
            return rest;
    if (!homeKey.empty() && resolved == homeKey)
        return "~";
    if (inside(resolved, homeKey, rest))
        return "~/" + rest;
    return resolved;
}

std::string SymbolicLink::help(const std::string &name, const std::string &target) {
    return "\u201C" + name + "\u201D is a link to " + target + ". Edits are saved to " + target +
           ".";
}

} // namespace corvane::ui
