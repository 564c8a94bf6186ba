#include "CorvaneCore/System/SystemFileSystem.h"

#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueDir.h"
#include "CorvaneCore/System/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {

namespace {

// A read of a stream-like file (a pipe, a device) grows its buffer in steps of this size,
// since its length is not known ahead.
constexpr std::size_t streamChunk = 64 * 1024;

// The failed listing of a path that is there and is not a folder.
class NotAFolderError final : public SystemError, public NotAFolder {
public:
    explicit NotAFolderError(const std::filesystem::path &path)
        : SystemError("opendir", path, ENOTDIR) {}
};

} // namespace

std::vector<std::filesystem::path>
SystemFileSystem::contentsOfDirectory(const std::filesystem::path &folder) {
    UniqueDir listing(::opendir(folder.c_str()));
    if (!listing) {
        int code = errno;
        // ENOTDIR also comes from a path that passes through a file; that path names nothing.
        struct stat status;
        if (code == ENOTDIR && ::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            throw NotAFolderError(folder);
        throw SystemError("opendir", folder, code);
    }

    std::vector<std::filesystem::path> entries;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                throw SystemError::fromErrno("readdir", folder);
            return entries;
        }
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        entries.push_back(folder / name);
    }
}

std::optional<FileMetadata> SystemFileSystem::metadata(const std::filesystem::path &url) {
    struct stat status;
    if (::stat(url.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw SystemError::fromErrno("stat", url);
    }
    FileMetadata metadata;
    metadata.inode = status.st_ino;
    metadata.size = static_cast<std::uint64_t>(status.st_size);
    metadata.modifiedAt = Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return metadata;
}

Bytes SystemFileSystem::read(const std::filesystem::path &url) {
    auto fail = [&url](int code) { return SystemError("read", url, code, errorNumberText(code)); };

    UniqueFd file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        throw fail(errno);

    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        throw fail(errno);

    // The size is only a first guess: the file may grow while it is read, and some files
    // (pipes, kernel files) report none.
    Bytes data;
    std::size_t expected = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    data.resize(std::max(expected + 1, streamChunk));
    std::size_t count = 0;
    for (;;) {
        if (count == data.size())
            data.resize(data.size() * 2);
        ssize_t got = ::read(file.get(), data.data() + count, data.size() - count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
        } else if (got == 0) {
            data.resize(count);
            return data;
        } else if (errno != EINTR) {
            throw fail(errno);
        }
    }
}

Bytes SystemFileSystem::read(const std::filesystem::path &url, std::uint64_t offset,
                             std::int64_t maxCount) {
    return readWithRoom(url, offset, maxCount, 0);
}

Bytes SystemFileSystem::readWithRoom(const std::filesystem::path &url, std::uint64_t offset,
                                     std::int64_t maxCount, std::size_t room) {
    if (maxCount < 1)
        return {};

    UniqueFd file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        throw SystemError::fromErrno("open", url);

    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        throw SystemError::fromErrno("fstat", url);

    // The maximum is a bound, not a size: a caller may well ask for "up to a lot". A regular
    // file's buffer is cut to what the file holds from the offset, read as of this moment (bytes
    // appended after it are for the next read, just as if this read had come a moment earlier);
    // anything else grows its buffer as bytes arrive.
    const bool regular = S_ISREG(status.st_mode);
    const auto limit = static_cast<std::uint64_t>(maxCount);
    std::uint64_t capacity;
    if (regular) {
        auto size = static_cast<std::uint64_t>(status.st_size);
        capacity = std::min(limit, offset < size ? size - offset : 0);
    } else {
        capacity = std::min<std::uint64_t>(limit, streamChunk);
    }
    if (regular && capacity == 0)
        return {};

    Bytes data;
    data.reserve(capacity + room);
    data.resize(capacity);
    std::uint64_t count = 0;
    while (count < limit) {
        if (count == data.size()) {
            if (regular)
                break;
            data.resize(std::min(limit, data.size() * 2));
        }
        // An offset the system cannot take counts as a failed read, never as a wrapped-around
        // position.
        constexpr auto maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        if (offset > maxOffset - count)
            throw SystemError("pread", url, EOVERFLOW);
        ssize_t got = ::pread(file.get(), data.data() + count, data.size() - count,
                              static_cast<off_t>(offset + count));
        if (got > 0) {
            count += static_cast<std::uint64_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            throw SystemError::fromErrno("pread", url);
        }
    }
    data.resize(count);
    // A stream's buffer may have grown without it.
    data.reserve(count + room);
    return data;
}

} // namespace corvane::core
