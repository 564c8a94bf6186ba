/*
 * Serves listing, reading and watching of project files from the local disk. Most operations first
 * look at the path through statOrRefusal, which separates "nothing is there" (an empty optional)
 * from "it can't be looked at" (a thrown ProjectFileError), and then act on the kind it reports.
 * That look and the later open are separate system calls, so the code allows for a file changing
 * in between. Watching is different: eventsUnder starts a thread that translates the watcher's
 * events and hands that thread to the returned stream.
 */
#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include "CorvaneCore/Files/FileErrorText.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/System/ReadLink.h"
#include "CorvaneCore/System/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvane::core {
namespace {

constexpr std::array<std::string_view, 4> unwatchedFolders{".git", "node_modules", ".build",
                                                           "DerivedData"};

// Pipes, sockets and devices all become other, which peek and read refuse to open.
FileStat::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileStat::Kind::regular;
    if (S_ISDIR(mode))
        return FileStat::Kind::folder;
    return FileStat::Kind::other;
}

FileStat statFrom(const struct stat &record, FileStat::Kind kind,
                  std::optional<std::string> linkText, bool isWritable) {
    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file type, which kind already carries.
    return FileStat(
        kind, std::move(linkText), record.st_ino, record.st_size,
        FileTime{record.st_mtim.tv_sec, static_cast<std::int32_t>(record.st_mtim.tv_nsec)},
        static_cast<std::uint16_t>(record.st_mode & 07777),
        static_cast<std::int64_t>(record.st_nlink), record.st_uid, record.st_gid, isWritable);
}

bool isWritable(const std::string &path) {
    // The system follows links here and also takes read-only file systems into account, which the
    // mode bits alone wouldn't show. For a folder it tells whether entries may be added or
    // removed.
    return ::access(path.c_str(), W_OK) == 0;
}

// Lets list still show an entry that vanished or couldn't be looked at after its name was read.
// Size, times and permissions are blank, and it counts as not writable.
FileStat minimalStat(bool isDirectory) {
    return FileStat(isDirectory ? FileStat::Kind::folder : FileStat::Kind::regular, 0, 0,
                    FileTime{}, 0, 1, 0, 0, false);
}

// Up to `count` bytes from the start of the open file; fewer at its end.
Bytes readHead(int fd, std::size_t count) {
    Bytes head(count);
    std::size_t filled = 0;
    while (filled < count) {
        ssize_t got = ::read(fd, head.data() + filled, count - filled);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal can interrupt a read before any data arrives; that is no failure, so the
            // read is tried again.
            if (errno == EINTR)
                continue;
            throw deniedByErrorNumber(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    // A short file fills only part of the buffer; without the cut, the rest would look like zero
    // bytes of content.
    head.resize(filled);
    return head;
}

Bytes readToEnd(int fd) {
    Bytes data;
    char buffer[1 << 16];
    // Goes by what read returns rather than by a size known beforehand, so the data is whatever
    // the file holds by the time its end is reached.
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return data;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw deniedByErrorNumber(errno);
        }
        data.insert(data.end(), buffer, buffer + got);
    }
}

std::string protectedKey(const std::filesystem::path &root) {
    char buffer[PATH_MAX];
    // realpath fails for a root that doesn't exist, for example; the root is then keyed as given
    // instead of being dropped from the protected list.
    if (::realpath(root.c_str(), buffer))
        return FilePaths::key(std::filesystem::path(buffer));
    return FilePaths::key(root);
}

} // namespace

LocalProjectFileSystem::LocalProjectFileSystem(
    std::shared_ptr<const ProjectFileLister> lister, std::shared_ptr<FileSystemWatching> watcher,
    const std::vector<std::filesystem::path> &protectedRoots, const std::filesystem::path &home,
    bool isCaseSensitive, Trash trash)
    : home_(FilePaths::key(home)), isCaseSensitive_(isCaseSensitive), lister_(std::move(lister)),
      watcher_(std::move(watcher)), trash_(trash ? std::move(trash) : noTrash()) {
    for (const auto &root : protectedRoots)
        protectedRoots_.push_back(protectedKey(root));
}

LocalProjectFileSystem::Trash LocalProjectFileSystem::noTrash() {
    return [](const std::filesystem::path &) {
        throw ProjectFileError::denied("there is no trash to move it to");
    };
}

std::optional<FileStat> LocalProjectFileSystem::statOrRefusal(const std::string &path) {
    struct stat own {};
    // lstat looks at the entry itself, which is the only way to notice a link. ENOTDIR means a
    // parent in the path is a file, so nothing can be there either.
    if (::lstat(path.c_str(), &own) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw deniedByErrorNumber(errno);
    }
    if (!S_ISLNK(own.st_mode))
        return statFrom(own, kindOf(own.st_mode), std::nullopt, isWritable(path));
    std::string linkText = readLink(path).value_or("");
    struct stat target {};
    // For a working link, size, times and permissions are the target's, and only linkText shows
    // that a link was followed.
    if (::stat(path.c_str(), &target) == 0)
        return statFrom(target, kindOf(target.st_mode), linkText, isWritable(path));
    // A link that leads nowhere or in a circle still exists as an entry, so it is reported as
    // missing with the link's own record rather than as absent. Callers must therefore check for
    // both.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
        return statFrom(own, FileStat::Kind::missing, linkText, false);
    throw deniedByErrorNumber(errno);
}

std::optional<FileStat> LocalProjectFileSystem::fileStat(const std::string &path) {
    try {
        return statOrRefusal(path);
    } catch (const ProjectFileError &) {
        // Makes "not allowed to look" and "not there" the same answer, so it doesn't suit a caller
        // that must tell them apart.
        return std::nullopt;
    }
}

FolderListing LocalProjectFileSystem::list(const std::string &path, bool showingHidden) {
    std::vector<FileEntry> entries;
    try {
        entries = ProjectDirectory::entries(std::filesystem::path(path), showingHidden);
    } catch (const std::exception &error) {
        throw ProjectFileError::denied(errorText(error));
    }
    // Resolved once for the whole folder. An entry that isn't a link has its real path directly
    // below, so only links need resolving one by one.
    std::string folderKey = FilePaths::key(FilePaths::canonicalDirectory(path));
    std::vector<FolderListing::Entry> listed;
    listed.reserve(entries.size());
    for (const FileEntry &entry : entries) {
        std::string entryPath = FilePathText::joined(path, entry.name);
        std::optional<FileStat> stat;
        try {
            stat = statOrRefusal(entryPath);
        } catch (const ProjectFileError &) {
        }
        if (!stat)
            stat = minimalStat(entry.isDirectory);
        // Stays empty for a link whose target is missing, since there is no real place to name.
        std::optional<std::string> resolvedPath;
        if (!entry.isSymbolicLink)
            resolvedPath = FilePathText::joined(folderKey, entry.name);
        else if (stat->kind != FileStat::Kind::missing)
            resolvedPath = FilePaths::key(FilePaths::resolved(entryPath));
        listed.push_back(FolderListing::Entry{entry.name, std::move(entryPath),
                                              std::move(resolvedPath), *stat, entry.isHidden});
    }
    return FolderListing(std::move(listed), 0, true, isWritable(path));
}

std::optional<FileStat> LocalProjectFileSystem::stat(const std::string &path) {
    return statOrRefusal(path);
}

std::optional<FilePeek> LocalProjectFileSystem::peek(const std::string &path) {
    std::optional<FileStat> stat = statOrRefusal(path);
    if (!stat)
        return std::nullopt;
    // This includes a broken link, which gives a peek with no bytes here, while read answers that
    // nothing is there.
    if (stat->kind != FileStat::Kind::regular)
        return FilePeek{*stat, {}};
    // O_NONBLOCK matters if the path has become a pipe since the look: a plain open would wait
    // until someone writes to it. For regular files it changes nothing.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        throw ProjectFileError::denied("it cannot be read");
    Bytes head;
    try {
        head = readHead(fd.get(), FileReading::peekLength);
    } catch (const ProjectFileError &) {
    }
    return FilePeek{*stat, std::move(head)};
}

std::optional<FileReading> LocalProjectFileSystem::read(const std::string &path,
                                                        std::int64_t limit) {
    std::optional<FileStat> stat = statOrRefusal(path);
    if (!stat || stat->kind == FileStat::Kind::missing)
        return std::nullopt;
    if (stat->kind != FileStat::Kind::regular)
        throw ProjectFileError::notRegular();
    // Given the path with links followed, so the folder concerned is the real file's and not the
    // one that holds the link.
    removeAbandonedStagingBeside(FilePaths::resolved(path));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        struct stat record {};
        // The file may have been deleted since the look above. That counts as absent, the same as
        // if it had never been found; any other reason is a refusal.
        if (::lstat(path.c_str(), &record) != 0 && errno == ENOENT)
            return std::nullopt;
        throw ProjectFileError::denied("it cannot be read");
    }
    // Decided by the size from the earlier look. With a limit of 1000, a file of 1000 bytes is
    // read whole, while one of 1001 gives only its head and false for completeness.
    if (limit >= stat->size)
        return FileReading{*stat, readToEnd(fd.get()), true};
    return FileReading{*stat, readHead(fd.get(), FileReading::peekLength), false};
}

std::string LocalProjectFileSystem::resolve(const std::string &path) {
    // The same steps list uses for links, so the two results can be compared as text.
    return FilePaths::key(FilePaths::resolved(path));
}

ProjectFileListing LocalProjectFileSystem::listProject(const std::string &path,
                                                       bool showingHidden) {
    // Without a lister the result is an empty listing, not an error.
    if (!lister_)
        return {};
    return lister_->files(std::filesystem::path(path), showingHidden);
}

Stream<ProjectFileEvent>
LocalProjectFileSystem::eventsUnder(const std::vector<std::string> &folders) {
    auto [stream, continuation] = Stream<ProjectFileEvent>::make();
    // Finishing at once lets a reader's loop end normally instead of waiting for events that can't
    // come.
    if (!watcher_ || folders.empty()) {
        continuation.finish();
        return std::move(stream);
    }
    std::vector<std::filesystem::path> roots(folders.begin(), folders.end());
    std::vector<std::filesystem::path> excluded;
    // Only the first two folders get exclusions, four names each. With three folders there are
    // eight excluded paths, and the third is watched in full.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, roots.size()); ++i)
        for (std::string_view name : unwatchedFolders)
            excluded.emplace_back(FilePathText::joined(roots[i].string(), name));
    auto source = std::make_shared<Stream<FileWatchEvent>>(watcher_->events(roots, excluded));
    // The stream owns the thread. A jthread asks its thread to stop and joins it when destroyed,
    // and the stop token passed to next is how a waiting thread hears of that.
    stream.adopt(std::jthread([source, continuation](std::stop_token stop) mutable {
        while (auto event = source->next(stop)) {
            // An event can arrive together with the stop request; it is dropped, as the reader is
            // leaving.
            if (stop.stop_requested())
                break;
            if (const auto *batch = std::get_if<FileWatchEvent::Changes>(&event->value)) {
                std::vector<ProjectFileChange> changes;
                changes.reserve(batch->changes.size());
                for (const FileChange &change : batch->changes)
                    changes.push_back({change.path.string(), change.observedAt, change.flags});
                continuation.yield(ProjectFileEvent::changes(std::move(changes)));
            } else {
                // std::get throws for any other alternative, so a new kind of watch event needs
                // its own branch before this one.
                const auto &failed = std::get<FileWatchEvent::StartFailed>(event->value);
                continuation.yield(ProjectFileEvent::startFailed(failed.reason));
            }
        }
        continuation.finish();
    }));
    // A structured binding isn't moved implicitly on return, so without std::move this would ask
    // for a copy of the stream.
    return std::move(stream);
}

} // namespace corvane::core
