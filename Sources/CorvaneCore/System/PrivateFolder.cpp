#include "CorvaneCore/System/PrivateFolder.h"

#include "CorvaneCore/System/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::core {

UniqueFd makePrivateFolder(const std::filesystem::path &folder, WhenOpenToOthers whenOpen) {
    const bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        throw SystemError::fromErrno("mkdir", folder);
    // A link in the folder's place fails here (ELOOP, or ENOTDIR for a link to a file).
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!directory)
        throw SystemError::fromErrno("open", folder);
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0)
        throw SystemError::fromErrno("fstat", folder);
    if (info.st_uid != ::geteuid())
        throw SystemError("open", folder, EACCES, "the folder belongs to another user");
    const bool openToOthers = (info.st_mode & 077) != 0;
    if (!made && openToOthers && whenOpen == WhenOpenToOthers::refuse)
        throw SystemError("open", folder, EACCES, "the folder is open to other users");
    // A folder made just now has the umask's bits cleared, which may have been the owner's too.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(directory.get(), 0700) != 0)
        throw SystemError::fromErrno("fchmod", folder);
    return directory;
}

void makePrivateFolders(const std::filesystem::path &folder) {
    std::filesystem::path made;
    for (const auto &part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) == 0) {
            // The umask may have taken the owner's own bits as well.
            if (::chmod(made.c_str(), 0700) != 0)
                throw SystemError::fromErrno("chmod", made);
        } else if (errno != EEXIST) {
            throw SystemError::fromErrno("mkdir", made);
        }
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        throw SystemError::fromErrno("stat", folder);
    if (!S_ISDIR(status.st_mode))
        throw SystemError("mkdir", folder, ENOTDIR);
}

void makePrivateFolders(const std::filesystem::path &folder, std::error_code &error) noexcept {
    error.clear();
    try {
        makePrivateFolders(folder);
    } catch (const SystemError &failure) {
        error = std::error_code(failure.code(), std::generic_category());
    } catch (...) {
        error = std::make_error_code(std::errc::not_enough_memory);
    }
}

std::optional<OthersReach> othersReach(const struct stat &status) {
    if (status.st_uid != ::geteuid())
        return OthersReach::ownedByAnother;
    if (!S_ISLNK(status.st_mode) && (status.st_mode & 022) != 0)
        return OthersReach::writableByOthers;
    return std::nullopt;
}

std::optional<OthersReach> othersReachOf(const std::filesystem::path &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return othersReach(status);
}

void makeSupportFolder(const std::filesystem::path &supportDirectory) {
    if (const auto parent = supportDirectory.parent_path(); !parent.empty())
        makePrivateFolders(parent);
    // Another account could have put its own folder here, or files into ours: nothing in it is
    // read or started. Only bits that let others read are taken away from a folder of ours.
    if (const auto reach = othersReachOf(supportDirectory))
        throw SystemError("open", supportDirectory, EACCES,
                          *reach == OthersReach::ownedByAnother
                              ? "the folder belongs to another user"
                              : "other users may write to the folder");
    makePrivateFolder(supportDirectory, WhenOpenToOthers::tighten);
}

} // namespace corvane::core
