/*
 * Walks a local file, folder or link with an explicit stack and turns it into a flat list of items
 * that can be put under another top name, ordered for restoring permissions, or hashed. A folder
 * is listed before its contents, so the first item is the top one, and renaming relies on that. A
 * failed lstat, folder listing or link read ends the walk with an exception, so the caller gets a
 * whole plan or none.
 */
#include "CorvaneCore/Files/FileCopyPlan.h"

#include "CorvaneCore/Files/FileErrorText.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/System/ReadLink.h"
#include "model/Hashing.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

void requirePlainName(const std::string &name) {
    if (!FilePathText::isPlainName(name))
        throw ProjectFileError::failed(FilePathText::quoted(name) + " can't be used as a name");
}

// Every name in the folder, hidden ones included.
std::vector<std::string> namesIn(const std::string &folder) {
    DIR *stream = ::opendir(folder.c_str());
    if (!stream)
        throw deniedByErrorNumber(errno);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and errno alone tells the two apart, so
    // it is cleared before each call.
    errno = 0;
    while (dirent *entry = ::readdir(stream)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    int readError = errno;
    ::closedir(stream);
    if (readError != 0)
        throw deniedByErrorNumber(readError);
    return names;
}

std::string linkText(const std::string &path) {
    auto text = readLink(path);
    if (!text)
        throw ProjectFileError::denied("the link could not be read");
    return std::move(*text);
}

// Counts non-empty components, so doubled and trailing slashes add nothing: "a//b/" gives 2.
std::size_t depth(const std::string &path) {
    std::size_t count = 0;
    bool inPart = false;
    for (char c : path) {
        if (c == '/')
            inPart = false;
        else if (!inPart) {
            inPart = true;
            ++count;
        }
    }
    return count;
}

} // namespace

const std::string &planPath(const FileCopyPlan::Item &item) {
    return std::visit([](const auto &value) -> const std::string & { return value.path; }, item);
}

FileCopyPlan FileCopyPlan::of(const std::string &source, const std::string &topName) {
    requirePlainName(topName);
    FileCopyPlan plan;
    // Pairs of local path and plan path. Taking them from the back makes the walk depth-first
    // without recursion.
    std::vector<std::pair<std::string, std::string>> pending{{source, topName}};
    bool isTop = true;
    while (!pending.empty()) {
        auto [local, planned] = std::move(pending.back());
        pending.pop_back();
        struct stat record {};
        if (::lstat(local.c_str(), &record) != 0) {
            int code = errno;
            // A missing top gets its own message; a nested entry that vanishes after its folder
            // was listed ends the walk as denied.
            if (isTop && code == ENOENT)
                throw ProjectFileError::failed("it is no longer there");
            throw deniedByErrorNumber(code);
        }
        auto mode = static_cast<std::uint16_t>(record.st_mode & 0777);
        if (S_ISREG(record.st_mode)) {
            plan.items.push_back(File{planned, local, record.st_size, mode});
            plan.bytes += record.st_size;
        } else if (S_ISDIR(record.st_mode)) {
            plan.items.push_back(Folder{planned, mode});
            std::vector<std::string> names = namesIn(local);
            // Descending, because the name pushed last is popped first: with "b" pushed before
            // "a", "a" and all its contents come out before "b".
            std::sort(names.begin(), names.end(), std::greater<>());
            std::string folder = FilePathText::trimmed(local);
            for (const std::string &name : names)
                pending.emplace_back(FilePathText::joined(folder, name), planned + "/" + name);
        } else if (S_ISLNK(record.st_mode)) {
            plan.items.push_back(Link{planned, linkText(local)});
        } else if (isTop) {
            throw ProjectFileError::failed("it is not a file, a folder or a link");
        } else {
            ++plan.skipped;
        }
        isTop = false;
    }
    return plan;
}

FileCopyPlan FileCopyPlan::arriving(const std::string &topName) const {
    requirePlainName(topName);
    if (items.empty() || planPath(items.front()) == topName)
        return *this;
    std::string oldTop = planPath(items.front());
    FileCopyPlan plan = *this;
    for (Item &item : plan.items) {
        std::visit(
            [&](auto &value) {
                // Paths below the top start with the old top name, and cutting its length leaves
                // the slash in place: when "a" arrives as "b", "a/x" becomes "b" + "/x".
                value.path =
                    value.path == oldTop ? topName : topName + value.path.substr(oldTop.size());
            },
            item);
    }
    return plan;
}

std::vector<std::pair<std::string, std::uint16_t>> FileCopyPlan::foldersDeepestFirst() const {
    std::vector<std::pair<std::string, std::uint16_t>> folders;
    for (const Item &item : items)
        if (const auto *folder = std::get_if<Folder>(&item))
            folders.emplace_back(folder->path, folder->mode);
    // Children come before their parent because a parent given a mode without search permission
    // could no longer be passed through to reach them.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto &a, const auto &b) { return depth(a.first) > depth(b.first); });
    return folders;
}

} // namespace corvane::core

std::size_t std::hash<corvane::core::FileCopyPlan>::operator()(
    const corvane::core::FileCopyPlan &plan) const noexcept {
    std::size_t seed = corvane::hashValues(plan.bytes, plan.skipped);
    for (const auto &item : plan.items) {
        // The index of the alternative is mixed in, so a folder and a link with the same path
        // start from different values. The fields hashed are those that equality compares, which
        // keeps equal plans on equal hashes.
        corvane::hashCombine(seed, item.index());
        std::visit(
            [&](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                corvane::hashCombine(seed, value.path);
                if constexpr (std::is_same_v<T, corvane::core::FileCopyPlan::File>)
                    corvane::hashCombine(seed,
                                         corvane::hashValues(value.source, value.size, value.mode));
                else if constexpr (std::is_same_v<T, corvane::core::FileCopyPlan::Folder>)
                    corvane::hashCombine(seed, value.mode);
                else
                    corvane::hashCombine(seed, value.target);
            },
            item);
    }
    return seed;
}
