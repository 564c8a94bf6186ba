/*
 * Saves bytes by comparing first and swapping second. A save resolves the links in the path, reads
 * the file there into a snapshot and compares it with what the caller expects; a mismatch returns
 * a conflict outcome and writes nothing. On a match a staging file takes over the old file's
 * metadata, receives the new bytes and is committed only if the target's stat record still equals
 * the snapshot's. That record must come from the same read as the compared bytes, or a change
 * between the two would go unnoticed.
 */
#include "CorvaneCore/Files/FileSaver.h"

#include "CorvaneCore/Files/FileErrorText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/ProcessUmask.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/CorvaneError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane::core {
namespace {

struct Snapshot {
    Bytes bytes;
    struct stat record {};
};

// The whole file with the record of the descriptor it was read through, so that the swap can
// tell whether another program replaced or rewrote the file since.
std::optional<Snapshot> readSnapshot(const std::filesystem::path &path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        throw SystemError::fromErrno("open", path);
    }
    Snapshot snapshot;
    // The record is taken before the first read, so a write that lands during the reading leaves
    // newer times on the file than in the record, and the later comparison notices it.
    if (::fstat(fd.get(), &snapshot.record) != 0)
        throw SystemError::fromErrno("fstat", path);
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(snapshot.record.st_mode))
        throw SystemError("read", path, EISDIR);
    char buffer[1 << 16];
    while (true) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::fromErrno("read", path);
        }
        snapshot.bytes.insert(snapshot.bytes.end(), buffer, buffer + count);
    }
    return snapshot;
}

// The buffer starts at 256 bytes and grows on ERANGE: a 300-byte value fails once, is measured as
// 300, is read into 301 bytes and cut back to 300. It loops because the value may grow between
// measuring and reading.
std::optional<std::string> attributeValue(int fd, const char *name) {
    std::string value(256, '\0');
    while (true) {
        ssize_t size = ::fgetxattr(fd, name, value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
        ssize_t needed = ::fgetxattr(fd, name, nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        // The extra byte keeps the buffer from being empty; with size zero fgetxattr only measures
        // and copies nothing.
        value.resize(static_cast<std::size_t>(needed) + 1);
    }
}

std::vector<std::string> attributeNames(int fd) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return {};
    std::string list(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(fd, list.data(), list.size());
    if (size <= 0)
        return {};
    list.resize(static_cast<std::size_t>(size));
    std::vector<std::string> names;
    // Names arrive back to back, each ended by a NUL: "user.a\0user.b\0" is cut at 6 and 13, and
    // the scan stops at 14.
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\0', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Carries every extended attribute over, the access-control list (system.posix_acl_access)
// among them; false when one could not be set and the new file does not already hold it.
bool copyAttributes(int from, int to) {
    bool keptAll = true;
    for (const std::string &name : attributeNames(from)) {
        auto value = attributeValue(from, name.c_str());
        if (!value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) == 0)
            continue;
        // A refused set is no loss when the new file already carries the same value. An attribute
        // it lacks reads as absent and so counts as different.
        if (attributeValue(to, name.c_str()) != value)
            keptAll = false;
    }
    return keptAll;
}

// The staging file takes the old file's owner, group, mode and extended attributes.
// Group first: a change of owner or group clears the set-id bits that the mode then sets.
SaveLoss takeOver(int staging, const struct stat &old, int oldFd) {
    SaveLoss lost;
    // Giving a file away normally needs root; for other users -1 leaves the owner unchanged.
    uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    ::fchown(staging, owner, old.st_gid);
    // The group is read back, so one that already matched counts as kept even when the change was
    // refused.
    struct stat now {};
    if (::fstat(staging, &now) != 0 || now.st_gid != old.st_gid)
        lost.insert(SaveLoss::group);
    ::fchmod(staging, old.st_mode & 07777);
    if (oldFd >= 0 && !copyAttributes(oldFd, staging))
        lost.insert(SaveLoss::attributes);
    return lost;
}

// The inode reveals a file swapped in by rename, size and modification time an ordinary rewrite,
// and the change time a rewrite whose modification time was set back. Access time is left out
// because mere reading can alter it.
bool sameVersion(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

SaveOutcome createNew(const Bytes &data, const std::filesystem::path &target,
                      const std::filesystem::path &url) {
    try {
        // A new file gets the usual mode for new files under the process's mask.
        AtomicFile staging(target, 0666 & ~processUmask());
        staging.write(data);
        staging.commitAsNew();
    } catch (const SystemError &error) {
        throw CorvaneError::fileNotSaved(url, error.description());
    }
    return SaveOutcome::saved({});
}

} // namespace

std::string FileSaver::stagingName() {
    return AtomicFile::temporaryName();
}

std::optional<Bytes> FileSaver::read(const std::filesystem::path &url) {
    auto snapshot = readSnapshot(url);
    if (!snapshot)
        return std::nullopt;
    return std::move(snapshot->bytes);
}

SaveOutcome FileSaver::save(const Bytes &data, const std::filesystem::path &url,
                            const SaveExpectation &expectation, bool splittingHardLinks) {
    std::filesystem::path target = FilePaths::resolved(url);
    std::optional<Snapshot> current;
    try {
        current = readSnapshot(target);
    } catch (const SystemError &error) {
        throw CorvaneError::fileNotSaved(url, "reading it before the save: " + error.description());
    }
    const std::optional<Bytes> &expected = expectation.bytes();
    // Absent and empty differ: an absent expectation means no file should be there, while empty
    // bytes expect an existing file of length zero.
    if (!expected && !current)
        return createNew(data, target, url);
    if (!current)
        return SaveOutcome::changedOnDisk(std::nullopt);
    // A file that appeared where none was expected is a conflict too, and its bytes go back to the
    // caller.
    if (!expected || *expected != current->bytes)
        return SaveOutcome::changedOnDisk(std::move(current->bytes));
    if (!S_ISREG(current->record.st_mode))
        throw CorvaneError::fileNotSaved(url, "it is not a regular file");
    struct stat own {};
    if (::lstat(target.c_str(), &own) != 0)
        throw CorvaneError::fileNotSaved(url, errorNumberText(errno));
    // Replacing the entry gives this name a new inode while the other names keep the old bytes, so
    // with two links the caller gets a count of 2 and must call again with splittingHardLinks set.
    if (own.st_nlink >= 2 && !splittingHardLinks)
        return SaveOutcome::splitsHardLink(static_cast<std::int64_t>(own.st_nlink));

    try {
        UniqueFd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        AtomicFile staging(target, 0600);
        // The old mode and attributes are in place before any content is written; until then the
        // staging file is open to its owner only.
        SaveLoss lost = takeOver(staging.fd(), own, old.get());
        staging.write(data);
        // The comparison holds only for the version it was made with: a file rewritten or
        // replaced while the new bytes were written is a conflict, not something to overwrite.
        struct stat now {};
        // Compared with the snapshot's record, not with own, which was taken after the bytes were
        // read and could already describe a newer file.
        if (::lstat(target.c_str(), &now) != 0 || !sameVersion(now, current->record)) {
            auto latest = readSnapshot(target);
            return SaveOutcome::changedOnDisk(latest ? std::optional(std::move(latest->bytes))
                                                     : std::nullopt);
        }
        staging.commit();
        return SaveOutcome::saved(lost);
    } catch (const SystemError &error) {
        throw CorvaneError::fileNotSaved(url, error.description());
    }
}

void FileSaver::createEmpty(const std::filesystem::path &url) {
    std::error_code code;
    std::filesystem::create_directories(url.parent_path(), code);
    if (code)
        throw CorvaneError::fileNotCreated(url, code.message());
    // O_EXCL makes the check and the creation one step, so an existing entry, even a dangling
    // link, fails instead of being opened.
    UniqueFd fd(::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd)
        throw CorvaneError::fileNotCreated(url, errorNumberText(errno));
}

} // namespace corvane::core
