/*
 * Carries out the changes to a project on the local disk: saving, making, moving, copying in and
 * removing entries. Moves, removals and copies resolve only the parent folder and join the last
 * name on unchanged, then refuse protected places, then look at what is already there. Those looks
 * serve to give a clear error, while the exclusive rename settles what happens if the disk changes
 * in between. Copies from outside and moves to another volume are built under a staging name in
 * the destination folder and renamed once complete, so a half-made copy does not show under the
 * final name. Failed steps surface as ProjectFileError kinds, with errno read straight after the
 * failing call.
 */
#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include "CorvaneCore/Files/FileErrorText.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/FileSaver.h"
#include "CorvaneCore/System/StagingFile.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/CorvaneError.h"
#include "model/Unicode.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

// Looks at the entry itself and not through it, so a link with a missing target still counts as
// existing. Any lstat failure reads as absent.
bool exists(const std::string &path) {
    struct stat record {};
    return ::lstat(path.c_str(), &record) == 0;
}

// Follows links, unlike exists(): a link to a folder is a folder that entries can go into.
bool isFolder(const std::string &path) {
    struct stat record {};
    return ::stat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
}

// Throws for a name that can't be used. moveEntry and copyIn call it first for that check alone
// and drop the answer.
std::string plainNameOf(const std::string &path) {
    std::string name = FilePathText::name(path);
    if (!FilePathText::isPlainName(name))
        throw ProjectFileError::failed(FilePathText::quoted(name) + " can't be used as a name");
    return name;
}

// Callers pass the parent folder, never the full path, so resolving is not applied to the last
// name: an entry that is a link stays that link.
std::string realFolderKey(const std::string &folder) {
    return FilePaths::key(FilePaths::resolved(std::filesystem::path(folder)));
}

// Used just before another error is thrown, so a failure to clean up must not take that error's
// place. A path that was never made is no error for remove_all.
void removeQuietly(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A whole file or folder copied with its links as links, nothing outside it followed. A file's
// copy is a held staging file until it is in place: the answer holds it.
UniqueFd copyTree(const std::string &from, const std::string &to) {
    struct stat record {};
    if (::lstat(from.c_str(), &record) == 0 && S_ISREG(record.st_mode)) {
        UniqueFd held = StagingFile::make(AT_FDCWD, to);
        if (!held)
            throw SystemError::fromErrno("open", to);
        // The staging file made above already exists at this path, so without overwrite_existing
        // the copy would fail on it.
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return held;
    }
    // Takes folders and links, and also a source that lstat could not read, for which copy throws.
    // There is no file to hold here, so the answer is empty.
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks);
    return UniqueFd();
}

} // namespace

// Answers like the system call, 0 or -1 with errno set, and callers must read errno before any
// other call changes it.
int LocalProjectFileSystem::renameExclusively(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // File systems and kernels without exclusive renames: check, then rename. The window between
    // the two is the best such a volume allows.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (exists(to)) {
            // The successful lstat leaves the earlier errno standing, so it is set here; otherwise
            // the caller would see EINVAL, for example, and not report an existing entry.
            errno = EEXIST;
            return -1;
        }
        return ::rename(from.c_str(), to.c_str());
    }
    return -1;
}

void LocalProjectFileSystem::removeAbandonedStagingBeside(
    const std::filesystem::path &resolved) const {
    const std::filesystem::path folder = resolved.parent_path();
    // A bare file name has an empty parent path, and nothing is cleaned up inside a protected
    // folder.
    if (!folder.empty() && !isUnderProtectedRoot(FilePaths::key(folder)))
        StagingFile::removeAbandoned(folder);
}

// Gives the real place of an entry that is about to be moved or removed.
LocalProjectFileSystem::Physical LocalProjectFileSystem::physical(const std::string &path) const {
    std::string name = FilePathText::name(path);
    if (!FilePathText::isPlainName(name))
        throw ProjectFileError::failed(FilePathText::quoted(path) + " is not an entry of a folder");
    std::string folder = realFolderKey(FilePathText::parent(path));
    std::string entry = FilePathText::joined(folder, name);
    // Both directions count: the entry may lie in a protected root, or be a folder with something
    // protected inside that would go along with it.
    if (isUnderProtectedRoot(entry) || holdsProtected(entry))
        throw ProjectFileError::protected_();
    return {entry, folder};
}

// Checks only whether the new place is protected. What an existing item there holds is checked by
// mayReplace, when a copy is to replace it.
std::string LocalProjectFileSystem::destinationOf(const std::string &path) const {
    std::string name = plainNameOf(path);
    std::string destination = FilePathText::joined(realFolderKey(FilePathText::parent(path)), name);
    if (isUnderProtectedRoot(destination))
        throw ProjectFileError::protected_();
    return destination;
}

// createEmpty and createFolder call this for its protection check and go on with the path as
// given. Unlike destinationOf it does not check the name.
std::string LocalProjectFileSystem::createdTarget(const std::string &path) const {
    std::string target =
        FilePathText::joined(realFolderKey(FilePathText::parent(path)), FilePathText::name(path));
    if (isUnderProtectedRoot(target))
        throw ProjectFileError::protected_();
    return target;
}

SaveOutcome LocalProjectFileSystem::save(const Bytes &data, const std::string &path,
                                         const SaveExpectation &expectation,
                                         bool splittingHardLinks, bool) {
    // Here the last name is resolved too, since writing to a link can reach its target; the
    // protection check must see the place where the data would land.
    const std::filesystem::path target = FilePaths::resolved(path);
    if (isUnderProtectedRoot(FilePaths::key(target)))
        throw ProjectFileError::protected_();
    removeAbandonedStagingBeside(target);
    try {
        return FileSaver::save(data, path, expectation, splittingHardLinks);
    } catch (const CorvaneError &error) {
        throw ProjectFileError::failed(errorText(error));
    }
}

FileStat LocalProjectFileSystem::createEmpty(const std::string &path) {
    createdTarget(path);
    if (exists(path))
        throw ProjectFileError::exists();
    try {
        FileSaver::createEmpty(path);
    } catch (const CorvaneError &error) {
        // Something may have appeared at the path after the first check, so a failed creation
        // looks again and reports an existing entry as such.
        if (exists(path))
            throw ProjectFileError::exists();
        throw ProjectFileError::failed(errorText(error));
    }
    if (auto stat = fileStat(path))
        return *stat;
    throw ProjectFileError::failed("it was not there after it was made");
}

FileStat LocalProjectFileSystem::createFolder(const std::string &path) {
    createdTarget(path);
    if (exists(path))
        throw ProjectFileError::exists();
    std::error_code code;
    // Missing parents are made here, but the folder itself is left to mkdir: create_directories
    // would report success for a folder that already exists, where this method must answer exists.
    std::filesystem::create_directories(FilePathText::parent(path), code);
    if (code)
        throw ProjectFileError::denied(code.message());
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            throw ProjectFileError::exists();
        throw deniedByErrorNumber(errno);
    }
    if (auto stat = fileStat(path))
        return *stat;
    throw ProjectFileError::failed("it was not there after it was made");
}

// Tries a plain rename first and copies only when the two places are on different volumes. The
// source record is taken early because the check for the same entry below compares device and
// inode.
FileMove LocalProjectFileSystem::moveEntry(const std::string &from, const std::string &to) {
    plainNameOf(to);
    std::string source = physical(from).entry;
    std::string destination = destinationOf(to);
    struct stat sourceRecord {};
    if (::lstat(source.c_str(), &sourceRecord) != 0)
        throw ProjectFileError::failed("it is no longer there");
    // Moving an entry to where it already is succeeds without touching the disk.
    if (source == destination)
        return FileMove{source, destination};
    if (!isFolder(FilePathText::parent(destination)))
        throw ProjectFileError::failed("the folder it would go into is not there");
    // Moving /p/a to /p/a/b is refused here. Paths with equal match keys are let through, so that
    // a rename that changes only the spelling is not taken for a move into itself.
    if (matchKey(destination) != matchKey(source) && rebased(destination, source, source))
        throw ProjectFileError::failed("a folder can't be moved into itself");

    int result;
    struct stat destinationRecord {};
    if (::lstat(destination.c_str(), &destinationRecord) == 0) {
        // On a volume that ignores case, renaming Notes to notes finds the source itself at the
        // destination. The inode alone would not do, as a hard link under another name shares it;
        // hence the names must also match in lower case.
        bool sameEntry = destinationRecord.st_dev == sourceRecord.st_dev &&
                         destinationRecord.st_ino == sourceRecord.st_ino &&
                         unicode::lowercased(destination) == unicode::lowercased(source);
        if (!sameEntry)
            throw ProjectFileError::exists();
        // The destination name is already found on disk, so an exclusive rename would refuse it;
        // the plain one changes the spelling.
        result = ::rename(source.c_str(), destination.c_str());
    } else {
        result = renameExclusively(source, destination);
    }
    if (result == 0)
        return FileMove{source, destination};
    int code = errno;
    if (code == EEXIST)
        throw ProjectFileError::exists();
    // Only a move between volumes goes on to the copy; other errors end here with the source
    // unmoved.
    if (code != EXDEV)
        throw deniedByErrorNumber(code);
    // Another volume: copy under a staging name there, put it in place without replacing, and
    // only then remove the original.
    std::string staging =
        FilePathText::joined(FilePathText::parent(destination), FileSaver::stagingName());
    // Declared outside the try block so that the staging file stays held through the rename below.
    UniqueFd held;
    try {
        held = copyTree(source, staging);
    } catch (const std::exception &error) {
        removeQuietly(staging);
        throw ProjectFileError::denied(errorText(error));
    }
    if (renameExclusively(staging, destination) != 0) {
        int renameCode = errno;
        removeQuietly(staging);
        if (renameCode == EEXIST)
            throw ProjectFileError::exists();
        throw deniedByErrorNumber(renameCode);
    }
    std::error_code removal;
    // The copy is complete under its final name by now, so a removal that stops midway is reported
    // as denied while the destination keeps the whole content.
    std::filesystem::remove_all(source, removal);
    if (removal)
        throw ProjectFileError::denied(removal.message());
    return FileMove{source, destination};
}

FileRemoval LocalProjectFileSystem::removeEntry(const std::string &path) {
    std::string entry = physical(path).entry;
    if (!exists(entry))
        throw ProjectFileError::failed("it is no longer there");
    // There is no fall back to deleting for good: if the trash refuses, the call fails with
    // denied.
    try {
        trash_(std::filesystem::path(entry));
    } catch (const std::exception &error) {
        throw ProjectFileError::denied(errorText(error));
    }
    return FileRemoval{FileRemoval::Kind::trashed, entry};
}

// Returns quietly when the item at the destination may give way, and throws otherwise. copyIn asks
// twice, before the copy and again just before trashing, because the destination can change while
// a long copy runs.
void LocalProjectFileSystem::mayReplace(bool replacing, const std::string &destination,
                                        const std::string &source) const {
    if (!replacing)
        throw ProjectFileError::exists();
    if (holdsProtected(destination))
        throw ProjectFileError::protected_();
    // Copying /p/a/b over /p/a would send the source to the trash together with the folder it
    // replaces.
    if (isAtOrUnder(source, destination))
        throw ProjectFileError::failed("it is inside the item it would replace");
}

FileCopy LocalProjectFileSystem::copyIn(const std::filesystem::path &from, const std::string &to,
                                        bool replacing, const CopyProgress &progress) {
    plainNameOf(to);
    std::string fromText = from.string();
    std::string source = FilePathText::joined(realFolderKey(FilePathText::parent(fromText)),
                                              FilePathText::name(fromText));
    std::string destination = destinationOf(to);
    struct stat sourceRecord {};
    if (::lstat(source.c_str(), &sourceRecord) != 0)
        throw ProjectFileError::failed("it is no longer there");
    std::string folder = FilePathText::parent(destination);
    if (!isFolder(folder))
        throw ProjectFileError::failed("the folder it would go into is not there");
    // The staging copy would otherwise grow inside the very tree that is being read.
    if (S_ISDIR(sourceRecord.st_mode) && isAtOrUnder(destination, source))
        throw ProjectFileError::failed("a folder can't be copied into itself");
    if (exists(destination))
        mayReplace(replacing, destination, source);

    // Staging in the destination's own folder keeps the last rename on one volume. The copy is
    // finished before the old item is trashed, so a failed copy leaves that item in place.
    std::string temporary = FilePathText::joined(folder, FileSaver::stagingName());
    UniqueFd held;
    try {
        held = copyTree(source, temporary);
    } catch (const std::exception &error) {
        removeQuietly(temporary);
        throw ProjectFileError::denied(errorText(error));
    }
    std::optional<FileRemoval> replaced;
    if (exists(destination)) {
        try {
            mayReplace(replacing, destination, source);
            trash_(std::filesystem::path(destination));
        } catch (const ProjectFileError &) {
            // Caught ahead of the general case so that a refusal by mayReplace keeps its own kind
            // and does not turn into denied.
            removeQuietly(temporary);
            throw;
        } catch (const std::exception &error) {
            removeQuietly(temporary);
            throw ProjectFileError::denied(errorText(error));
        }
        replaced = FileRemoval{FileRemoval::Kind::trashed, destination};
    }
    if (renameExclusively(temporary, destination) != 0) {
        int code = errno;
        removeQuietly(temporary);
        ProjectFileError error =
            code == EEXIST ? ProjectFileError::exists() : deniedByErrorNumber(code);
        // The old item is already in the trash at this point, so the failure carries that removal
        // along for the caller to know of.
        if (replaced)
            throw FileCopyFailure(*replaced, error);
        throw error;
    }
    // Progress is told once, at the end: a file of 4096 bytes reports 4096 of 4096, a folder or
    // link 0 of 0.
    std::int64_t size = S_ISREG(sourceRecord.st_mode) ? sourceRecord.st_size : 0;
    if (progress)
        progress(FileCopyProgress{size, size});
    return FileCopy{destination, replaced};
}

} // namespace corvane::core
