/*
 * Finds where a symbolic link leads and shortens the answer for display. target does the disk work
 * and turns link, root and home into comparable keys; worded then only compares texts, so a path
 * resolved elsewhere can go straight to it.
 */
#include "CorvaneCore/Files/SymbolicLink.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <sys/stat.h>

namespace corvane::core {

namespace {

// The rest of the path after the folder and a "/"; none when it does not start so.
std::optional<std::string> after(const std::string &path, const std::string &folder) {
    // An empty folder would give the prefix "/" and so match every absolute path.
    if (folder.empty())
        return std::nullopt;
    const std::string prefix = folder + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return path.substr(prefix.size());
}

} // namespace

std::optional<std::string> SymbolicLink::target(const std::filesystem::path &link,
                                                const std::optional<std::filesystem::path> &root,
                                                const std::filesystem::path &home) {
    const std::filesystem::path standardized = link.lexically_normal();
    const std::string path = FilePaths::key(standardized.empty() ? link : standardized);
    struct stat own {};
    // lstat looks at the entry itself, where stat would follow the link and S_ISLNK could never
    // hold.
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode))
        return std::nullopt;
    const std::string resolved = FilePaths::key(FilePaths::resolved(path));
    std::vector<std::string> rootKeys;
    if (root)
        rootKeys = {FilePaths::key(FilePaths::canonicalDirectory(*root)), FilePaths::key(*root)};
    return worded(resolved, rootKeys, FilePaths::key(FilePaths::canonicalDirectory(home)));
}

std::string SymbolicLink::worded(const std::string &resolved,
                                 const std::vector<std::string> &rootKeys,
                                 const std::string &homeKey) {
    // Roots come before home, so in a project "/Users/me/app" the target "/Users/me/app/src/a.txt"
    // reads "src/a.txt", not "~/app/src/a.txt". The root itself has nothing after its "/", so it
    // falls through and reads "~/app".
    for (const std::string &root : rootKeys)
        if (auto inside = after(resolved, root))
            return *inside;
    // Needs its own test because after matches only what lies below a folder.
    if (!homeKey.empty() && resolved == homeKey)
        return "~";
    if (auto under = after(resolved, homeKey))
        return "~/" + *under;
    return resolved;
}

std::string SymbolicLink::help(std::string_view name, std::string_view target) {
    std::string text = "\u201C";
    text += name;
    text += "\u201D is a link to ";
    text += target;
    text += ". Edits are saved to ";
    text += target;
    text += ".";
    return text;
}

} // namespace corvane::core
