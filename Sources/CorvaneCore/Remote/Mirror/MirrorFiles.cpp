/*
 * Implements the disk operations behind the mirror's local copies: checking, pruning, writing,
 * moving and dating files. The functions hold no state between calls, so callers bring the
 * expected lengths, inodes and the set of paths to keep. The writing functions create private
 * parent folders where needed and throw on failure, while check reports trouble through its
 * result.
 */
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::core::MirrorFiles {

// With length 100, a file of 100 bytes holds, one of 140 is cut to 100 and reported as trimmed,
// and one of 90 is unusable because the missing bytes can't be made up here. The inode test
// catches another file put under the same name, even if its length fits.
Check check(const std::filesystem::path &file, std::int64_t length,
            std::optional<std::uint64_t> inode) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (inode && *inode != status.st_ino) || status.st_size < length) {
        return {};
    }
    if (status.st_size == length) {
        return {Check::Kind::holds, status.st_ino};
    }
    if (::truncate(file.c_str(), length) != 0) {
        return {};
    }
    return {Check::Kind::trimmed, status.st_ino};
}

void removeEverything(const std::filesystem::path &folder, const std::set<std::string> &keep) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator items(folder, error);
    if (error) {
        return;
    }
    std::vector<std::filesystem::path> setAside;
    for (auto item = items; item != std::filesystem::recursive_directory_iterator();
         item.increment(error)) {
        if (error) {
            break;
        }
        // A file survives if either its path as walked or its canonical form is in the set, so a
        // folder reached through a link still matches. Links themselves are set aside, because
        // is_regular_file follows them.
        const std::filesystem::path path = item->path();
        std::error_code typeError;
        if (item->is_regular_file(typeError) && !item->is_symlink(typeError)) {
            std::error_code resolveError;
            const auto resolved = std::filesystem::canonical(path, resolveError);
            const bool kept =
                keep.contains(path.string()) || (!resolveError && keep.contains(resolved.string()));
            if (!kept) {
                std::filesystem::remove(path, typeError);
            }
        } else {
            setAside.push_back(path);
        }
    }
    // The walk lists a folder before its contents, so going backwards empties "a/b" before "a" is
    // tested. symlink_status keeps links to folders from being taken for folders.
    for (auto path = setAside.rbegin(); path != setAside.rend(); ++path) {
        std::error_code folderError;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(*path, folderError)) &&
            std::filesystem::is_empty(*path, folderError) && !folderError) {
            std::filesystem::remove(*path, folderError);
        }
    }
}

void write(const Bytes &data, const std::filesystem::path &file, std::int64_t offset,
           bool creating) {
    if (creating) {
        makePrivateFolders(file.parent_path());
    }
    const int flags = O_WRONLY | O_CLOEXEC | (creating ? O_CREAT : 0);
    UniqueFd fd(::open(file.c_str(), flags, 0600));
    if (!fd) {
        throw SystemError::fromErrno("open", file);
    }
    // Everything from the offset on is dropped first: at offset 100, a 140-byte file loses its
    // last 40 bytes before the new ones land. Empty data therefore only sets the length.
    if (::ftruncate(fd.get(), offset) != 0) {
        throw SystemError::fromErrno("ftruncate", file);
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = ::pwrite(fd.get(), data.data() + written, data.size() - written,
                                       offset + static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SystemError::fromErrno("pwrite", file);
        }
        // pwrite may take fewer bytes than asked, so both the source pointer and the file position
        // advance by what was really written.
        written += static_cast<std::size_t>(count);
    }
}

void move(const std::filesystem::path &source, const std::filesystem::path &target) {
    makePrivateFolders(target.parent_path());
    // An existing target is replaced in one step. rename works only within one file system.
    if (::rename(source.c_str(), target.c_str()) != 0) {
        throw SystemError::fromErrno("rename", target);
    }
}

void replace(const std::filesystem::path &file, const Bytes &data) {
    makePrivateFolders(file.parent_path());
    writeFileAtomically(file, std::span<const std::uint8_t>(data), 0600);
}

void setModified(const std::filesystem::path &file, double seconds) {
    // floor keeps the fraction non-negative for times before 1970 too: -0.25 becomes second -1
    // plus 750,000,000 nanoseconds.
    const double whole = std::floor(seconds);
    long nanoseconds = std::lround((seconds - whole) * 1e9);
    time_t wholeSeconds = static_cast<time_t>(whole);
    // Rounding can reach a full second, as with 1.9999999999, which becomes 2 seconds and 0
    // nanoseconds. utimensat refuses a nanosecond field of 1,000,000,000.
    if (nanoseconds >= 1'000'000'000) {
        nanoseconds -= 1'000'000'000;
        wholeSeconds += 1;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {wholeSeconds, nanoseconds}};
    static_cast<void>(::utimensat(AT_FDCWD, file.c_str(), times, 0));
}

} // namespace corvane::core::MirrorFiles
