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

} // namespace corvane::core
