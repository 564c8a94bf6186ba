/*
 * Takes write access to a path away in the constructor and gives it back in the destructor, by
 * permission bits or by the inode's immutable flag according to the effective user. Two members
 * carry the outcome between them: one says whether the hold succeeded, the other which way to undo
 * it.
 */
#include "Support/UnwritableFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::testing {

namespace {

bool setImmutable(const std::filesystem::path &file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes one bit of the flags just read, because the set call replaces the whole set and
        // would otherwise clear the others.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

UnwritableFile::UnwritableFile(std::filesystem::path file) : file_(std::move(file)) {
    if (::geteuid() != 0) {
        std::error_code error;
        std::filesystem::permissions(file_,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, error);
        held_ = !error;
        return;
    }
    immutable_ = setImmutable(file_, true);
    held_ = immutable_;
}

UnwritableFile::~UnwritableFile() {
    if (immutable_) {
        setImmutable(file_, false);
        return;
    }
    if (held_) {
        std::error_code ignored;
        std::filesystem::permissions(file_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
}

} // namespace corvane::testing
