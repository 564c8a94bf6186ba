#include "CorvaneCore/Files/SymbolicLink.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <sys/stat.h>

namespace corvane::core {

namespace {

// The rest of the path after the folder and a "/"; none when it does not start so.
std::optional<std::string> after(const std::string &path, const std::string &folder) {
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
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode))
        return std::nullopt;
    const std::string resolved = FilePaths::key(FilePaths::resolved(path));
    if (root)
        for (const auto &base : {FilePaths::canonicalDirectory(*root), *root})
            if (auto inside = after(resolved, FilePaths::key(base)))
                return inside;
    const std::string homeKey = FilePaths::key(FilePaths::canonicalDirectory(home));
    if (resolved == homeKey)
        return std::string("~");
    if (resolved.compare(0, homeKey.size() + 1, homeKey + "/") == 0)
        return "~" + resolved.substr(homeKey.size());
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
