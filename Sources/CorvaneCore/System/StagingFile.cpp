#include "CorvaneCore/System/StagingFile.h"

#include "CorvaneCore/System/SecureRandom.h"
#include "model/Log.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::core {

namespace {

constexpr std::string_view prefix = ".corvane-save-";
constexpr std::string_view suffix = ".part";
constexpr std::size_t digits = 32;
// A writer without a lock changes its file more often than this while it writes.
constexpr std::time_t quietSeconds = 60;

std::vector<std::string> stagingNamesIn(int folder) {
    std::vector<std::string> names;
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return names;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return names;
    }
    while (const dirent *entry = ::readdir(entries))
        if (StagingFile::isName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(entries);
    return names;
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Looked at by its name first, so that nothing but a regular file of this user's is opened.
bool mayRemove(const struct stat &record) {
    return S_ISREG(record.st_mode) && record.st_uid == ::geteuid() &&
           (record.st_mode & 07777) != 0 && record.st_mtim.tv_sec + quietSeconds <= ::time(nullptr);
}

bool removeIfAbandoned(int folder, const std::string &name) {
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !mayRemove(named))
        return false;
    UniqueFd file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, named) ||
        !mayRemove(opened))
        return false;
    // Held by a writer of this process or another: a save under way.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, opened))
        return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

} // namespace

std::string StagingFile::newName() {
    return fmt::format("{}{:016x}{:016x}{}", prefix, secureRandom64(), secureRandom64(), suffix);
}

bool StagingFile::isName(std::string_view name) {
    if (name.size() != prefix.size() + digits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view token = name.substr(prefix.size(), digits);
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

UniqueFd StagingFile::make(int folder, const std::string &name) {
    // Mode 0 until the lock is held: a sweep passes over a file it finds so.
    UniqueFd file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!file)
        return file;
    // A file system without locks leaves it unheld; its sweeps cannot take the lock either.
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    if (::fchmod(file.get(), 0600) != 0) {
        const int code = errno;
        ::unlinkat(folder, name.c_str(), 0);
        errno = code;
        return UniqueFd();
    }
    return file;
}

int StagingFile::removeAbandoned(const std::filesystem::path &folder) noexcept {
    UniqueFd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!open)
        return 0;
    int removed = 0;
    try {
        for (const std::string &name : stagingNamesIn(open.get()))
            if (removeIfAbandoned(open.get(), name)) {
                ++removed;
                Log::files().notice("removed a staging file a stopped save left: {}",
                                    Log::priv((folder / name).string()));
            }
    } catch (const std::exception &) {
        // Out of memory listing the folder: what was left stays for the next look.
    }
    return removed;
}

} // namespace corvane::core
