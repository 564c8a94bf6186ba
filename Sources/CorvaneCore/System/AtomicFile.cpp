#include "CorvaneCore/System/AtomicFile.h"

#include "CorvaneCore/System/StagingFile.h"
#include "CorvaneCore/System/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {

namespace {

std::filesystem::path folderOf(const std::filesystem::path &target) {
    const auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

AtomicFile::AtomicFile(const std::filesystem::path &target, mode_t mode)
    : ownFolder_(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      folder_(ownFolder_.get()), name_(target.filename().string()), target_(target) {
    if (!ownFolder_)
        throw SystemError::fromErrno("open", folderOf(target));
    open(mode);
}

AtomicFile::AtomicFile(int folder, std::string name, const std::filesystem::path &target,
                       mode_t mode)
    : folder_(folder), name_(std::move(name)), target_(target) {
    open(mode);
}

AtomicFile::~AtomicFile() {
    if (!committed_ && !temporary_.empty()) {
        fd_.reset();
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }
}

std::string AtomicFile::temporaryName() {
    return StagingFile::newName();
}

std::filesystem::path AtomicFile::temporaryPath() const {
    return folderOf(target_) / temporary_;
}

void AtomicFile::open(mode_t mode) {
    // A name of 128 random bits does not meet another; a few tries only cover a planted one.
    for (int attempt = 0; attempt < 4 && !fd_; ++attempt) {
        temporary_ = temporaryName();
        fd_ = StagingFile::make(folder_, temporary_);
        if (!fd_ && errno != EEXIST)
            break;
    }
    if (!fd_) {
        const SystemError error = SystemError::fromErrno("open", temporaryPath());
        temporary_.clear();
        throw error;
    }
    // The file stays held until it is in place or removed, though `flush` closes `fd_` first.
    held_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    // The umask may have taken bits the file needs; the mode is exactly the one asked for.
    if (::fchmod(fd_.get(), mode) != 0)
        throw SystemError::fromErrno("fchmod", temporaryPath());
}

void AtomicFile::write(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::fromErrno("write", temporaryPath());
        }
        written += static_cast<std::size_t>(count);
    }
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

void AtomicFile::flush() {
    if (::fsync(fd_.get()) != 0)
        throw SystemError::fromErrno("fsync", temporaryPath());
    if (::close(fd_.release()) != 0)
        throw SystemError::fromErrno("close", temporaryPath());
}

void AtomicFile::commit() {
    flush();
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        throw SystemError::fromErrno("rename", target_);
    committed_ = true;
    held_.reset();
    // The rename itself is in the folder; without this a crash could still undo it.
    ::fsync(folder_);
}

void AtomicFile::commitAsNew() {
    flush();
    if (::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
            throw SystemError("rename", target_, code);
        // A file system without exclusive renames: a hard link refuses an existing name too.
        if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) != 0)
            throw SystemError::fromErrno("link", target_);
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }
    committed_ = true;
    held_.reset();
    ::fsync(folder_);
}

void writeFileAtomically(const std::filesystem::path &target, std::string_view contents,
                         mode_t mode) {
    AtomicFile file(target, mode);
    file.write(contents);
    file.commit();
}

void writeFileAtomically(const std::filesystem::path &target,
                         std::span<const std::uint8_t> contents, mode_t mode) {
    AtomicFile file(target, mode);
    file.write(contents);
    file.commit();
}

} // namespace corvane::core
