#pragma once

#include "CorvaneCore/Files/FileCopyPlan.h"
#include "CorvaneCore/Files/ProjectFileListing.h"
#include "model/Bytes.h"
#include "model/Date.h"
#include "model/FileLocation.h"
#include "model/FileOperation.h"
#include "model/FileStat.h"
#include "model/FolderListing.h"
#include "model/MachineID.h"
#include "model/ProjectFileError.h"
#include "model/ProjectFileEvent.h"
#include "model/SaveOutcome.h"
#include "model/Stream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// The one way the application reaches a computer's files, on this computer or another one.
// Paths are absolute "/"-separated texts on that computer; a trailing "/" means nothing. Every
// operation may block on I/O and may be called from any thread, several at once; callers on the
// interface thread run them in the background. Failures throw ProjectFileError (a copy that
// already moved the entry it replaces to the trash throws FileCopyFailure).
class ProjectFileSystem {
public:
    using CopyProgress = std::function<void(FileCopyProgress)>;

    virtual ~ProjectFileSystem() = default;

    // Absent for this computer.
    virtual std::optional<MachineID> machine() const = 0;
    virtual const std::string &home() const = 0;
    // Whether two paths differing only in letter case name different entries.
    virtual bool isCaseSensitive() const = 0;
    // Folders whose contents the application never changes (the agents' own data).
    virtual const std::vector<std::string> &protectedRoots() const = 0;
    // Why every file there opens read-only; absent when files may be written.
    virtual std::optional<ReadOnlyCause> readOnlyCause() const = 0;

    // The folder's entries in display order; throws when the folder itself can't be read.
    virtual FolderListing list(const std::string &path, bool showingHidden) = 0;
    // Absent when nothing is there (also when a component is not a folder).
    virtual std::optional<FileStat> stat(const std::string &path) = 0;
    // The stat and, for a regular file, its first FileReading::peekLength bytes.
    virtual std::optional<FilePeek> peek(const std::string &path) = 0;
    // Absent when nothing is there or a link dangles; notRegular for anything but a file. A file
    // over the limit gives only a head, with isWhole false.
    virtual std::optional<FileReading> read(const std::string &path, std::int64_t limit) = 0;
    // Symbolic links resolved as far as the path exists, the missing tail kept.
    virtual std::string resolve(const std::string &path) = 0;
    // Writes only while the file still holds what the caller expects.
    virtual SaveOutcome save(const Bytes &data, const std::string &path,
                             const SaveExpectation &expectation, bool splittingHardLinks,
                             bool droppingAccessList) = 0;
    // A new empty file; `exists` when anything (a dangling link too) is there.
    virtual FileStat createEmpty(const std::string &path) = 0;
    virtual FileStat createFolder(const std::string &path);
    // Never replaces: `exists` when the destination is taken.
    virtual FileMove moveEntry(const std::string &from, const std::string &to);
    virtual FileRemoval removeEntry(const std::string &path);
    // Copies a file or folder of this computer in.
    virtual FileCopy copyIn(const std::filesystem::path &from, const std::string &to,
                            bool replacing, const CopyProgress &progress);
    // The same with a plan the caller already walked; by default the plan is left aside.
    virtual FileCopy copyIn(const std::optional<FileCopyPlan> &plan,
                            const std::filesystem::path &from, const std::string &to,
                            bool replacing, const CopyProgress &progress);
    // Never throws: failures show in isComplete and the notice.
    virtual ProjectFileListing listProject(const std::string &path, bool showingHidden) = 0;
    // Changes under the folders; ends at once where nothing can be watched.
    virtual Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &folders) = 0;
    // By default watches the folders holding the files, each once, in the order met.
    virtual Stream<ProjectFileEvent> eventsForFiles(const std::vector<std::string> &files);
    // The working folder of a process there; absent by default.
    virtual std::optional<std::string> folderOfProcess(std::int32_t pid);

    // The key under which two paths compare equal here.
    std::string matchKey(const std::string &path) const;
    bool isAtOrUnder(const std::string &path, const std::string &folder) const;
    // The path carried from one folder to another; absent when it is not at or under the old.
    std::optional<std::string> rebased(const std::string &path, const std::string &from,
                                       const std::string &to) const;
    bool isUnderProtectedRoot(const std::string &path) const;
    // Whether the resolved path is a protected root or the home folder, or holds one.
    bool holdsProtected(const std::string &resolvedPath) const;
    // Exact comparison: a protected root or under one.
    bool isProtected(const std::string &resolvedPath) const;
    // Exact comparison: the home folder or one of its ancestors.
    bool isHomeOrAbove(const std::string &path) const;
    // The home folder written "~".
    std::string abbreviated(const std::string &path) const;
    FileKey keyForResolved(const std::string &resolvedPath) const;
    FileLocation location(const std::string &path) const;
    // A rename within the entry's folder, through moveEntry: it never replaces. A new name that
    // is not a plain name is refused before anything is asked of the file system.
    FileMove renameEntry(const std::string &path, const std::string &newName);
};

// The instant a file time stands for.
Date dateOf(const FileTime &time);

} // namespace corvane::core
