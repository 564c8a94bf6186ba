#include "CorvaneUI/Platform/Trash.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "model/Log.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

fs::path normal(const fs::path &path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal();
}

// The trash information file's "Path=": the item's path bytes, percent-encoded but for the
// characters a URL keeps as they are, so that a name that is not UTF-8 is restored as it was.
std::string percentEncoded(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') ||
                          std::string_view("-._~/").find(c) != std::string_view::npos;
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

dev_t deviceOf(const fs::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
}

// The top folder of the mount that holds the item: the highest folder on its device.
fs::path mountTop(const fs::path &item, dev_t device) {
    fs::path top = item.parent_path();
    while (top.has_relative_path() && deviceOf(top.parent_path()) == device)
        top = top.parent_path();
    return top;
}

bool isOwnFolder(const fs::path &folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
}

// A mount's trash for the user: "$top/.Trash/$uid" when the administrator made a sticky,
// real ".Trash" there, else "$top/.Trash-$uid", made when missing. Absent when neither can be.
std::optional<fs::path> mountTrash(const fs::path &top) {
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        const fs::path own = top / ".Trash" / uid;
        if (::mkdir(own.c_str(), 0700) == 0 || isOwnFolder(own))
            return own;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (::mkdir(own.c_str(), 0700) == 0 || isOwnFolder(own))
        return own;
    return std::nullopt;
}

bool makeTrashFolders(const fs::path &trash) {
    std::error_code error;
    core::makePrivateFolders(trash / "files", error);
    if (error)
        return false;
    core::makePrivateFolders(trash / "info", error);
    if (error)
        return false;
    fs::permissions(trash, fs::perms::owner_all, error);
    return isOwnFolder(trash / "files") && isOwnFolder(trash / "info");
}

// The name the item takes in the trash: its own, or with " 2", " 3", ... before its extension
// when taken; the information file is made exclusively, which claims the name.
std::optional<std::string> claimName(const fs::path &trash, const fs::path &item,
                                     const std::string &information) {
    const std::string stem = item.stem().string();
    const std::string extension = item.extension().string();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? item.filename().string()
                                              : stem + " " + std::to_string(attempt) + extension;
        if (fs::exists(fs::symlink_status(trash / "files" / name)))
            continue;
        const fs::path info = trash / "info" / (name + ".trashinfo");
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const bool written = ::write(fd, information.data(), information.size()) ==
                             static_cast<ssize_t>(information.size());
        ::close(fd);
        if (!written) {
            ::unlink(info.c_str());
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

} // namespace

bool Trash::isTrashLocation(const fs::path &place, const fs::path &dataHome, unsigned uid) {
    const fs::path item = normal(place);
    const fs::path files = item.parent_path();
    if (files.filename() != "files" || item.filename().empty())
        return false;
    const fs::path trash = files.parent_path();
    if (trash == normal(dataHome / "Trash"))
        return true;
    const std::string own = std::to_string(uid);
    if (trash.filename() == ".Trash-" + own)
        return true;
    return trash.filename() == own && trash.parent_path().filename() == ".Trash";
}

// The item's path goes through as bytes, never as text, so that a name that is not UTF-8 is
// moved (and described in the trash) as it is.
std::optional<fs::path> Trash::move(const fs::path &item) {
    std::error_code error;
    const fs::path absolute = fs::absolute(item, error).lexically_normal();
    const dev_t device = deviceOf(absolute);
    if (error || device == static_cast<dev_t>(-1) || !absolute.has_relative_path())
        throw Failure("it is no longer there");

    const fs::path dataHome =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .toStdString();
    // The failures say why, as a clause: the one who shows them names the item already.
    const std::string noDataFolder = "there is no data folder to keep the Trash in";
    if (dataHome.empty())
        throw Failure(noDataFolder);
    core::makePrivateFolders(dataHome, error);
    const dev_t homeDevice = deviceOf(dataHome);
    if (homeDevice == static_cast<dev_t>(-1))
        throw Failure(noDataFolder);
    fs::path trash = dataHome / "Trash";
    // An item on another mount goes to that mount's trash; a rename cannot cross mounts.
    if (homeDevice != device) {
        if (auto own = mountTrash(mountTop(absolute, device)))
            trash = *own;
    }
    if (!makeTrashFolders(trash) ||
        !isTrashLocation(trash / "files" / absolute.filename(), dataHome, ::getuid()))
        throw Failure("the Trash folder could not be made in “" + trash.string() + "”");

    const std::string information = "[Trash Info]\nPath=" + percentEncoded(absolute.native()) +
                                    "\nDeletionDate=" + deletionDate() + "\n";
    const std::optional<std::string> name = claimName(trash, absolute, information);
    if (!name)
        throw Failure("the Trash could not note where it came from");
    const fs::path place = trash / "files" / *name;
    if (::rename(absolute.c_str(), place.c_str()) != 0) {
        const int code = errno;
        ::unlink((trash / "info" / (*name + ".trashinfo")).c_str());
        Log::files().error("an item could not be moved to the trash at {}: {}",
                           Log::priv(trash.string()), Log::pub(std::strerror(code)));
        throw Failure(lowerFirst(std::strerror(code)));
    }
    return place;
}

} // namespace corvane::ui
