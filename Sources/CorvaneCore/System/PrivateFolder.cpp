#include "CorvaneCore/System/PrivateFolder.h"

#include "CorvaneCore/System/SystemError.h"

#include <cerrno>
#include <sys/stat.h>

namespace corvane::core {

void makePrivateFolder(const std::filesystem::path &folder) {
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error)
            throw SystemError("mkdir", folder.parent_path(), error.value());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw SystemError::fromErrno("mkdir", folder);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        throw SystemError::fromErrno("lstat", folder);
    if (!S_ISDIR(status.st_mode))
        throw SystemError("mkdir", folder, ENOTDIR);
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        throw SystemError::fromErrno("chmod", folder);
}

} // namespace corvane::core
