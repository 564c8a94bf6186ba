/*
 * Readies the private folder that holds ssh's control sockets and clears away a socket left by a
 * master that is gone. `prepare` has the folder made, puts a failure into the words of a Refusal,
 * then checks that socket names will fit. `removeStaleSocket` deletes only a socket of this
 * account, directly in that folder, that refused two connections in a row; in doubt it leaves the
 * file alone.
 */
#include "CorvaneCore/Remote/Connection/ControlDirectory.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::core::ControlDirectory {

namespace {

using namespace std::chrono_literals;

// ssh's %C is 40 hexadecimal digits; while the master starts it binds the socket under the
// final name followed by "." and 16 random characters.
constexpr std::size_t controlNameLength = 40;
constexpr std::size_t temporarySuffixLength = 17;

// Stops at one character, so "/" stays "/" and does not become empty.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Only `refused` speaks for a dead socket; `other` covers every failure that proves nothing, such
// as a missing file.
enum class Probe { listening, refused, other };

// Non-blocking, so a listener whose queue is full gives an error at once, counted as `other`,
// instead of holding up the caller.
Probe connectOnce(const std::string &path) {
    UniqueFd socketFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socketFd)
        return Probe::other;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that just fills the array is turned away too, because the copy below includes the
    // closing zero byte.
    if (path.size() >= sizeof address.sun_path)
        return Probe::other;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(socketFd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
        0)
        return Probe::listening;
    return errno == ECONNREFUSED ? Probe::refused : Probe::other;
}

// The private-folder maker's refusal in the words of this folder's own.
Refusal refusalOf(const SystemError &error, const std::string &path) {
    if (error.operation() == "fchmod")
        return Refusal(Refusal::Kind::notPrivate);
    // The one refusal with a reason of its own when open folders are tightened.
    if (error.operation() == "open" && error.code() == EACCES && error.message())
        return Refusal(Refusal::Kind::notOwned);
    if (error.operation() == "open" && error.code() == ELOOP)
        return Refusal(Refusal::Kind::isALink);
    if (error.operation() == "open" && error.code() == ENOTDIR) {
        // ENOTDIR alone does not tell a link from a plain file; lstat looks at the path itself
        // without following it.
        struct stat status {};
        const bool isLink = ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        return Refusal(isLink ? Refusal::Kind::isALink : Refusal::Kind::notAFolder);
    }
    return Refusal(Refusal::Kind::notCreated, errorNumberText(error.code()));
}

} // namespace

// The reason is used for `notCreated` alone; the other kinds have fixed words.
Refusal::Refusal(Kind kind, std::string reason) : kind_(kind) {
    switch (kind_) {
    case Kind::notCreated:
        description_ = "could not be made: " + reason;
        break;
    case Kind::isALink:
        description_ = "is a link";
        break;
    case Kind::notAFolder:
        description_ = "is not a folder";
        break;
    case Kind::notOwned:
        description_ = "belongs to another account";
        break;
    case Kind::notPrivate:
        description_ = "can be read by other accounts";
        break;
    case Kind::tooLong:
        description_ = "is too long a path for ssh's control sockets";
        break;
    }
}

// Counts the longest name ssh binds, the temporary one. With Linux's 108-byte sun_path, a folder
// of 49 bytes fits (49 + 1 + 40 + 17 = 107) and one of 50 does not; the strict comparison leaves
// room for the zero byte.
bool fitsSocketLimit(const std::filesystem::path &folder) {
    const std::string path = withoutTrailingSlashes(folder.string());
    return path.size() + 1 + controlNameLength + temporarySuffixLength <
           sizeof(sockaddr_un::sun_path);
}

void prepare(const std::filesystem::path &folder) {
    const std::string path = withoutTrailingSlashes(folder.string());
    try {
        makePrivateFolder(path, WhenOpenToOthers::tighten);
    } catch (const SystemError &error) {
        throw refusalOf(error, path);
    }
    // Checked after the folder was made, so a `tooLong` refusal leaves the folder in place.
    if (!fitsSocketLimit(path))
        throw Refusal(Refusal::Kind::tooLong);
}

bool removeStaleSocket(const std::filesystem::path &socket, const std::filesystem::path &folder,
                       std::stop_token stop) {
    const std::string path = socket.string();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string parent = withoutTrailingSlashes(slash == 0 ? "/" : path.substr(0, slash));
    // Compares the text of the paths and resolves no links, so both have to be spelled the same
    // way apart from trailing slashes.
    if (parent != withoutTrailingSlashes(folder.string()))
        return false;
    struct stat status {};
    // lstat keeps a link from passing as the socket it points to.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != ::getuid())
        return false;
    // A master that has bound its socket but does not listen yet also refuses, so one refusal is
    // not enough. The second try comes 100 ms later, and a stop during that wait leaves the socket
    // where it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (connectOnce(path) != Probe::refused)
            return false;
        if (attempt == 0 && !waitFor(stop, 100ms))
            return false;
    }
    if (::unlink(path.c_str()) != 0)
        return false;
    Log::remote().notice("removed a control socket nobody listened on");
    return true;
}

} // namespace corvane::core::ControlDirectory
