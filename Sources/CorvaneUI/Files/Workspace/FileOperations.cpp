/*
 * Creates, renames, moves and removes entries on this computer or another, as coroutines that send
 * blocking file system work to a background and come back to report. An operation checks its
 * input, does the work with failures caught into a value, and then either raises an alert through
 * the workspace's callbacks or tells the services and the workspace what changed. The object may
 * be destroyed during any suspension, so the code that goes on to use members holds a QPointer to
 * itself and tests it after waiting. Moves and removals of several entries stop at the first
 * failure and say how much was done before it.
 */
#include "CorvaneUI/Files/Workspace/FileOperations.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/NameOrder.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/ProjectFileError.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <system_error>
#include <tuple>

namespace corvane::ui {

namespace fs = std::filesystem;
using core::FilePathText;

namespace {

std::string trimmedName(const std::string &name) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(name.begin(), name.end(), space);
    auto end = std::find_if_not(name.rbegin(), name.rend(), space).base();
    // For a name of nothing but spaces the forward search ends at end() and the backward one at
    // begin(), so the range is reversed and must not be built.
    return begin < end ? std::string(begin, end) : std::string();
}

std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" makes a trailing slash yield a last empty part: "a/" gives "a" and "", and an empty
    // path gives one empty part. Without a further slash, min turns npos into the size, which ends
    // the loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isAtOrUnder(const std::string &path, const std::string &folder) {
    return FilePathText::relative(FilePathText::trimmed(path), FilePathText::trimmed(folder))
        .has_value();
}

// The folder a new entry goes in: the one asked for, on the root's computer, else the
// selection's folder, else the root.
FileLocation newEntryFolder(const FileLocation &root, const std::optional<fs::path> &folder,
                            const std::optional<FileLocation> &selected) {
    return folder ? FileLocation{root.machine, FilePathText::trimmed(folder->string())}
                  : selected.value_or(root);
}

} // namespace

// The services may be null and the workspace's callbacks may be unset, so both are tested before
// use.
FileOperations::FileOperations(FileServices *services, Workspace workspace, QObject *parent)
    : ObservableObject(parent), services_(services), workspace_(std::move(workspace)) {}

// Turns an exception of the job into a value. On success `error` is left as it was, so callers
// start with a null one. Both `job` and `error` are references and must outlive the suspension,
// which holds when the caller awaits this at once with named locals.
QCoro::Task<> FileOperations::failureOf(Background &background, const std::function<void()> &job,
                                        std::exception_ptr &error) {
    try {
        co_await offMain(background, job);
    } catch (...) {
        error = std::current_exception();
    }
}

// ---- Names ----

std::string FileOperations::numberedName(const std::string &name, int number, bool isFolder) {
    const std::string count = std::to_string(number);
    const std::size_t dot = name.rfind('.');
    // A dot-file such as .bashrc has no extension; neither has a name ending in ".".
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    // With the number 2, "notes.txt" becomes "notes 2.txt" and "a.tar.gz" becomes "a.tar 2.gz", as
    // only the last dot counts. A folder "v1.0" becomes "v1.0 2", since a dot in a folder's name
    // starts no extension.
    if (isFolder || !hasExtension)
        return name + " " + count;
    return name.substr(0, dot) + " " + count + name.substr(dot);
}

// An entry inside another listed folder goes along with that folder, so handling it again
// afterwards would find it gone. For /a, /a/b and /c the result is /a and /c, in the order given.
std::vector<FileLocation> FileOperations::outermost(const std::vector<FileLocation> &entries) {
    std::vector<FileLocation> result;
    for (const FileLocation &entry : entries) {
        // Strictly inside another entry of the same computer; repeats stay.
        const bool inside = std::any_of(entries.begin(), entries.end(), [&](const auto &other) {
            if (other.machine != entry.machine || other.path == entry.path)
                return false;
            const auto relative = FilePathText::relative(FilePathText::trimmed(entry.path),
                                                         FilePathText::trimmed(other.path));
            // An empty relative path means that both are the same once trimmed. Counting that as
            // inside would make two spellings of one path drop each other.
            return relative && !relative->empty();
        });
        if (!inside)
            result.push_back(entry);
    }
    return result;
}

// Builds a tail to append straight to a reason, hence the leading full stop and none at the end.
// Two names with the verb "moved" give ". 2 items were moved before it".
std::string FileOperations::before(const std::vector<std::string> &names, const std::string &verb) {
    if (names.empty())
        return "";
    if (names.size() == 1)
        return ". \u201c" + names.front() + "\u201d was " + verb + " before it";
    return ". " + std::to_string(names.size()) + " items were " + verb + " before it";
}

// Looks for a numbered name not yet used in `folder`. The other arguments are held by value across
// the suspensions, but `background` is a reference and has to outlive them.
QCoro::Task<std::optional<std::string>> FileOperations::freeName(fs::path url, FileLocation folder,
                                                                 FileSystem fileSystem,
                                                                 Background &background) {
    // An item whose kind cannot be read counts as a file.
    bool isFolder = false;
    const auto looking = [&] {
        // The item is looked up on this computer, whereas the candidates below are looked up
        // through `fileSystem`. The overload with an error code reports trouble as false instead
        // of throwing.
        std::error_code error;
        isFolder = fs::is_directory(url, error);
    };
    co_await offMain(background, looking);
    const std::string name = url.filename().string();
    const std::string base = FilePathText::trimmed(folder.path);
    // Tries 99 names, from 2 to 100, one background job each, and then gives up with none.
    for (int number = 2; number <= 100; ++number) {
        // In the root folder the base becomes empty, giving "/notes 2.txt" and not "//notes
        // 2.txt".
        const std::string candidate =
            (base == "/" ? "" : base) + "/" + numberedName(name, number, isFolder);
        bool taken = true;
        bool failed = false;
        const auto asking = [&] {
            try {
                taken = fileSystem->stat(candidate).has_value();
            } catch (...) {
                failed = true;
            }
        };
        co_await offMain(background, asking);
        // A lookup that failed does not show that the name is free, so the search ends instead of
        // offering it or trying the next.
        if (failed)
            co_return std::nullopt;
        if (!taken)
            co_return candidate;
    }
    co_return std::nullopt;
}

// ---- Where and how ----

std::optional<FileLocation> FileOperations::root() const {
    // An unset std::function throws when called, so a missing callback is answered as no root.
    return workspace_.root ? workspace_.root() : std::nullopt;
}

// Identifies the shown root by computer and trimmed path. The create operations take it before
// their work and compare it afterwards, to notice that the workspace moved to another root while
// they were suspended.
std::optional<FileKey> FileOperations::rootKey() const {
    const std::optional<FileLocation> shown = root();
    if (!shown)
        return std::nullopt;
    return FileKey{shown->machine, FilePathText::trimmed(shown->path)};
}

void FileOperations::ask(WorkspaceAlert alert) const {
    if (workspace_.ask)
        workspace_.ask(std::move(alert));
}

void FileOperations::entryArrived(const std::optional<MachineID> &machine,
                                  const std::string &path) const {
    if (workspace_.entryArrived)
        workspace_.entryArrived(machine, path);
}

// The selection comes as a bare path and is given the root's computer. One that lies outside the
// root yields none, which makes the new file and new folder questions fall back to the root
// itself.
std::optional<FileLocation> FileOperations::newFileFolder() const {
    const std::optional<fs::path> selected =
        workspace_.shownSelectionFolder ? workspace_.shownSelectionFolder() : std::nullopt;
    const std::optional<FileLocation> shown = root();
    if (!selected || !shown)
        return std::nullopt;
    const std::string folder = FilePathText::trimmed(selected->string());
    if (!isAtOrUnder(folder, shown->path))
        return std::nullopt;
    return FileLocation{shown->machine, folder};
}

// Without a root there is no computer or folder to create in, so no question is asked.
void FileOperations::askForNewFile(const std::optional<fs::path> &folder) {
    if (const std::optional<FileLocation> shown = root())
        ask(WorkspaceAlert{
            WorkspaceAlert::NewFile{newEntryFolder(*shown, folder, newFileFolder())}});
}

void FileOperations::askForNewFolder(const std::optional<fs::path> &folder) {
    if (const std::optional<FileLocation> shown = root())
        ask(WorkspaceAlert{
            WorkspaceAlert::NewFolder{newEntryFolder(*shown, folder, newFileFolder())}});
}

std::string FileOperations::machineNameOf(const MachineID &machine) const {
    if (services_)
        if (MachinesModel *machines = services_->buffers().machines())
            if (std::optional<std::string> name = machines->name(machine))
                return *name;
    // Worded to fit into a sentence in place of a name, so callers need not handle a missing one.
    return "its computer";
}

std::string FileOperations::why(const std::exception_ptr &error, const std::string &entry,
                                const std::optional<MachineID> &machine) const {
    // No exception reaches here when a move or removal ended without an error and also without a
    // result.
    if (!error)
        return "it failed";
    try {
        // Rethrowing is how the type inside an exception_ptr is recovered. Nothing escapes,
        // because the last handler takes whatever the others do not.
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        // With a computer given, its name and connection state shape the text; the wordings below
        // therefore serve only entries of this computer.
        if (machine)
            return MachineWording::whyNotChanged(
                failure, entry, machineNameOf(*machine),
                services_ ? services_->buffers().machineState(*machine) : std::nullopt);
        if (failure.kind() == ProjectFileError::Kind::protected_)
            return "it is, or holds, data Corvane never changes \u2014 an agent\u2019s own, or "
                   "the home folder";
        if (failure.kind() == ProjectFileError::Kind::exists)
            return "there is already an item called \u201c" + entry + "\u201d there";
        return underlyingText(failure);
    } catch (const std::exception &failure) {
        return underlyingText(failure);
    } catch (...) {
        return "it failed";
    }
}

// Passes no recovery advice for another computer, unlike createFile, which derives it from the
// file system's error.
void FileOperations::refuse(CorvaneError error, const std::optional<MachineID> &machine) {
    if (machine)
        ask(WorkspaceAlert{WorkspaceAlert::FailedOnMachine{std::move(error), std::nullopt}});
    else
        ask(WorkspaceAlert{WorkspaceAlert::Failed{std::move(error)}});
}

// ---- New files and folders ----

// The blocking steps run in named jobs and their failures are caught into a value, so that no
// temporary lives in a try block of these coroutines: GCC 12 destroys some of those twice.

QCoro::Task<> FileOperations::createFile(std::string name, FileLocation folder) {
    // Taken before the first suspension, while the object certainly exists; it turns null when the
    // object is destroyed.
    QPointer<FileOperations> self(this);
    name = trimmedName(name);
    const std::string path = FilePathText::joined(FilePathText::trimmed(folder.path), name);
    // Used only in messages, where "untitled" stands in for an empty name.
    const fs::path url(
        FilePathText::joined(FilePathText::trimmed(folder.path), name.empty() ? "untitled" : name));
    const auto parts = components(name);
    // Only a whole part equal to ".." is refused: "src/../a.txt" fails, while "src/a.txt" and
    // "a..b" pass. A leading slash is refused because the name is to be read relative to the
    // folder.
    const bool refused = name.empty() || name.starts_with('/') ||
                         std::find(parts.begin(), parts.end(), "..") != parts.end();
    // `failure`, the file system's error when there is one, chooses the advice.
    auto fail = [&](std::string reason, const std::optional<ProjectFileError> &failure) {
        CorvaneError error = CorvaneError::fileNotCreated(url, std::move(reason));
        if (folder.machine)
            ask(WorkspaceAlert{WorkspaceAlert::FailedOnMachine{
                error, MachineWording::createRefusedRecovery(failure)}});
        else
            ask(WorkspaceAlert{WorkspaceAlert::Failed{error}});
    };
    if (refused) {
        // A name that cannot be used is answered as one already taken.
        fail("that name cannot be used", ProjectFileError::exists());
        co_return;
    }
    if (!services_)
        co_return;
    FileSystem fileSystem = co_await services_->fileSystem(folder.machine);
    if (!self)
        co_return;
    Background &background = *services_->fileSystems().background;
    // No file system is taken to mean another computer that is not connected. Dereferencing the
    // machine relies on this computer's file system being present.
    if (!fileSystem) {
        const auto notConnected = ProjectFileError::machineNotConnected(*folder.machine);
        fail(MachineWording::cantCreate(notConnected, machineNameOf(*folder.machine),
                                        services_->buffers().machineState(*folder.machine)),
             notConnected);
        co_return;
    }
    bool isProtected = false;
    // On this computer the path is resolved first, so a link that leads into protected data is
    // judged by where it points. A path on another computer is passed as given.
    const auto checking = [&] {
        const std::string checked =
            folder.machine ? path : core::FilePaths::key(core::FilePaths::resolved(path));
        isProtected = fileSystem->isUnderProtectedRoot(checked);
    };
    co_await offMain(background, checking);
    if (!self)
        co_return;
    // Only this computer gets the fixed sentence. For another one the refusal becomes an error
    // value below, so that it is worded with the computer's name like its other failures.
    if (isProtected && !folder.machine) {
        fail("it would be inside an agent\u2019s own data, which Corvane never changes",
             std::nullopt);
        co_return;
    }
    // Remembered before the file is made, for the comparison after it.
    const std::optional<FileKey> root = rootKey();
    std::exception_ptr error;
    if (isProtected)
        error = std::make_exception_ptr(ProjectFileError::protected_());
    const std::function<void()> making = [&] { fileSystem->createEmpty(path); };
    // Skipped when the protection check has already supplied an error, so nothing is created then.
    if (!error)
        co_await failureOf(background, making, error);
    if (!self)
        co_return;
    if (error) {
        std::string reason;
        std::optional<ProjectFileError> fileError;
        try {
            std::rethrow_exception(error);
        } catch (const ProjectFileError &failure) {
            // Kept as well as the text, because its kind selects the advice shown for another
            // computer.
            fileError = failure;
            if (!folder.machine)
                reason = underlyingText(failure);
            else if (failure.kind() == ProjectFileError::Kind::exists)
                reason = MachineWording::alreadyExists(name);
            else
                reason =
                    MachineWording::cantCreate(failure, machineNameOf(*folder.machine),
                                               services_->buffers().machineState(*folder.machine));
        } catch (const std::exception &failure) {
            // `fileError` stays empty on this path, so the advice is chosen without a kind.
            reason = underlyingText(failure);
        }
        fail(reason, fileError);
        co_return;
    }
    entryArrived(folder.machine, path);
    // The arrival is reported whichever root is shown, but fileMade is called only if the root is
    // still the one from before, since otherwise the new file belongs to a workspace the user has
    // left.
    if (rootKey() != root)
        co_return;
    if (workspace_.fileMade)
        workspace_.fileMade(FileLocation{folder.machine, path});
}

QCoro::Task<> FileOperations::createFolder(std::string name, FileLocation folder) {
    QPointer<FileOperations> self(this);
    name = trimmedName(name);
    const std::string path = FilePathText::joined(FilePathText::trimmed(folder.path), name);
    const fs::path url(path);
    bool plain = !name.empty() && !name.starts_with('/');
    // Empty parts are let through, so "a//b" and "a/" are accepted, while a "." or ".." part is
    // not. An empty name has a single empty part that this loop skips, which is why it is tested
    // separately above.
    for (const std::string &part : components(name))
        if (!part.empty() && !FilePathText::isPlainName(part))
            plain = false;
    if (!plain) {
        ask(WorkspaceAlert{WorkspaceAlert::Failed{
            CorvaneError::folderNotCreated(url, "that name cannot be used")}});
        co_return;
    }
    if (!services_)
        co_return;
    // As in createFile, folderMade is held back if the root changes while the folder is being
    // made.
    const std::optional<FileKey> root = rootKey();
    std::exception_ptr error;
    try {
        co_await services_->createFolder(folder.machine, path,
                                         FileServices::ExistingFolder::refused);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        // Turned into text only after the check of `self`, as `why` reads the services for the
        // computer's name and state.
        const std::string reason = why(error, name, folder.machine);
        refuse(CorvaneError::folderNotCreated(url, reason), folder.machine);
        co_return;
    }
    entryArrived(folder.machine, path);
    if (rootKey() != root)
        co_return;
    if (workspace_.folderMade)
        workspace_.folderMade(url);
}

// ---- Renames and moves ----

QCoro::Task<bool> FileOperations::rename(FileLocation entry, std::string name) {
    name = trimmedName(name);
    const fs::path url(entry.path);
    // Compared after trimming, so adding spaces around the old name counts as success and touches
    // nothing.
    if (name == FilePathText::name(FilePathText::trimmed(entry.path)))
        co_return true;
    // Tested before a target is built: a name such as "sub/b.txt" would otherwise turn the rename
    // into a move to another folder.
    if (!FilePathText::isPlainName(name)) {
        ask(WorkspaceAlert{WorkspaceAlert::Failed{CorvaneError::fileNotRenamed(
            url, "a name can\u2019t be empty, hold \u201c/\u201d, or be \u201c.\u201d or "
                 "\u201c..\u201d")}});
        co_return false;
    }
    // Renaming "/w/a.txt" to "b.txt" gives "/w/b.txt".
    const std::string target =
        FilePathText::joined(FilePathText::parent(FilePathText::trimmed(entry.path)), name);
    // Named: GCC 12 destroys a lambda temporary of a co_await twice.
    std::function<CorvaneError(const std::string &)> failure = [url](const std::string &reason) {
        return CorvaneError::fileNotRenamed(url, reason);
    };
    const FileLocation destination{entry.machine, target};
    // The last argument makes moveEntry call renameEntry with the bare name.
    co_return co_await moveEntry(entry, destination, std::move(failure), true);
}

QCoro::Task<> FileOperations::move(std::vector<FileLocation> entries, FileLocation folder) {
    QPointer<FileOperations> self(this);
    std::vector<std::string> moved;
    const std::string base = FilePathText::trimmed(folder.path);
    // Named: a temporary of a range-for does not survive a suspension with GCC 12.
    const std::vector<FileLocation> outer = outermost(entries);
    for (const FileLocation &entry : outer) {
        if (entry.machine != folder.machine)
            continue; // a move never crosses computers
        const std::string from = FilePathText::trimmed(entry.path);
        const std::string name = FilePathText::name(from);
        const std::string to = FilePathText::joined(base, name);
        // Dropping an entry on the folder it is already in changes nothing and is not counted as
        // moved.
        if (to == from)
            continue;
        // Worked out anew for each entry and copied into the lambda. If the third move fails, the
        // message ends by saying that 2 items were moved before it.
        const std::string done = before(moved, "moved");
        const fs::path url(from);
        std::function<CorvaneError(const std::string &)> failure =
            [url, done](const std::string &reason) {
                return CorvaneError::fileNotMoved(url, reason + done);
            };
        const FileLocation destination{folder.machine, to};
        const bool ok = co_await moveEntry(entry, destination, std::move(failure));
        // The first failure ends the whole move. Entries moved so far stay moved, and moveEntry
        // has already shown the alert.
        if (!self || !ok)
            co_return;
        moved.push_back(name);
    }
}

// Shared by rename and move. It resolves the paths, refuses protected data and open buffers in the
// way, waits for saves, moves, and then informs the services; every check comes before the disk is
// changed. `failure` wraps a reason in the caller's kind of error. False means that nothing more
// should be done: the alert has been raised here, except when the services are missing or the
// object is gone.
QCoro::Task<bool>
FileOperations::moveEntry(FileLocation entry, FileLocation destination,
                          std::function<CorvaneError(const std::string &)> failure, bool renaming) {
    // Temporaries are kept out of the try block: GCC 12 destroys some of those of a coroutine
    // twice.
    QPointer<FileOperations> self(this);
    // Messages name the entry as it would be called: the name the user typed.
    const std::string name = FilePathText::name(FilePathText::trimmed(destination.path));
    if (!services_)
        co_return false;
    FileSystem fileSystem = co_await services_->fileSystem(entry.machine);
    if (!self)
        co_return false;
    Background &background = *services_->fileSystems().background;
    const std::string from = FilePathText::trimmed(entry.path);
    const std::string to = FilePathText::trimmed(destination.path);
    // The listed paths keep the caller's spelling, while the physical ones have the links in their
    // parent folders resolved. Both use the entry's computer, so the destination's own machine
    // plays no part.
    const FileLocation listedFrom{entry.machine, from};
    const FileLocation listedTo{entry.machine, to};
    std::string physicalFrom = from, physicalTo = to;
    bool isProtected = false;
    std::exception_ptr error;
    std::optional<FileMove> done;
    // The entry's own name stays unresolved: a link is moved, not what it points to.
    const std::function<void()> physical = [&] {
        // Thrown inside the job so that a missing connection takes the same route to an alert as
        // any other failure.
        if (!fileSystem)
            throw ProjectFileError::machineNotConnected(*entry.machine);
        physicalFrom = FilePathText::joined(fileSystem->resolve(FilePathText::parent(from)),
                                            FilePathText::name(from));
        physicalTo = FilePathText::joined(fileSystem->resolve(FilePathText::parent(to)),
                                          FilePathText::name(to));
        isProtected = fileSystem->holdsProtected(physicalFrom);
    };
    co_await failureOf(background, physical, error);
    if (!self)
        co_return false;
    if (!error && isProtected)
        error = std::make_exception_ptr(ProjectFileError::protected_());
    if (!error) {
        const FileMove planned{physicalFrom, physicalTo};
        // A buffer open at the target would clash with the one that arrives there, so the user is
        // asked to close it while nothing has changed yet.
        if (std::shared_ptr<EditorBuffer> inTheWay =
                services_->buffers().bufferInTheWay(planned, *fileSystem)) {
            const std::string reason = "\u201c" + inTheWay->displayName() +
                                       "\u201d is still open in the editor there; close it first";
            CorvaneError refused = failure(reason);
            refuse(std::move(refused), entry.machine);
            co_return false;
        }
        // No save still in flight may land on the old path after the move.
        const auto settling = services_->buffers().buffers(physicalFrom, *fileSystem);
        for (const auto &buffer : settling) {
            // Each wait may end with this object destroyed, hence the test inside the loop.
            co_await buffer->saveSettled();
            if (!self)
                co_return false;
        }
        const std::function<void()> moving = [&] {
            // The move itself uses the trimmed paths as listed; the resolved ones served the
            // checks and the buffer lookups.
            done = renaming ? fileSystem->renameEntry(from, name) : fileSystem->moveEntry(from, to);
        };
        co_await failureOf(background, moving, error);
        if (!self)
            co_return false;
    }
    // A missing result counts as a failure even without an exception, which also makes
    // dereferencing `done` safe below.
    if (error || !done) {
        const std::string reason = why(error, name, entry.machine);
        CorvaneError refused = failure(reason);
        refuse(std::move(refused), entry.machine);
        co_return false;
    }
    // Reached only after success. The services receive both the move as the file system reported
    // it and the listed paths, because the two spellings differ when a parent folder is a link.
    services_->entryMoved(*done, listedFrom, listedTo, *fileSystem);
    co_return true;
}

// ---- Removal ----

QCoro::Task<std::vector<std::shared_ptr<EditorBuffer>>>
FileOperations::unsavedBuffers(std::vector<FileLocation> entries) {
    QPointer<FileOperations> self(this);
    std::vector<std::shared_ptr<EditorBuffer>> result;
    if (!services_)
        co_return result;
    for (const FileLocation &entry : entries) {
        FileSystem fileSystem = co_await services_->fileSystem(entry.machine);
        if (!self)
            co_return {};
        if (!fileSystem)
            continue;
        std::string path = FilePathText::trimmed(entry.path);
        const auto resolving = [&] {
            // If the parent cannot be resolved, `path` keeps its trimmed form and the comparison
            // goes on with that.
            try {
                path = FilePathText::joined(fileSystem->resolve(FilePathText::parent(path)),
                                            FilePathText::name(path));
            } catch (...) {
            }
        };
        co_await offMain(*services_->fileSystems().background, resolving);
        if (!self)
            co_return {};
        // Buffers are matched by computer and by lying at or under the entry, so a folder brings
        // in the files open from inside it. Two entries can cover the same buffer, which is then
        // listed once. Nothing suspends inside this loop, so the collection is not changed by
        // other tasks while it is walked.
        for (const auto &[key, buffer] : services_->buffers().buffers())
            if (key.machine == entry.machine && fileSystem->isAtOrUnder(key.path, path) &&
                buffer->isDirty() &&
                std::find(result.begin(), result.end(), buffer) == result.end())
                result.push_back(buffer);
    }
    co_return result;
}

void FileOperations::askToRemove(std::vector<FileLocation> entries) {
    std::vector<FileLocation> items = outermost(entries);
    if (items.empty())
        return;
    const std::optional<MachineID> machine = items.front().machine;
    // One question can name only one computer, so a mixed selection is dropped without asking.
    for (const FileLocation &item : items)
        if (item.machine != machine)
            return;
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would vanish with the lambda object at its first
    // suspension.
    detach(
        [](QPointer<FileOperations> self, std::vector<FileLocation> items,
           std::optional<MachineID> machine) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto buffers = co_await self->unsavedBuffers(items);
            if (!self)
                co_return;
            std::vector<std::string> unsaved;
            for (const auto &buffer : buffers)
                unsaved.push_back(buffer->displayName());
            // On this computer entries go to the Trash, so without unsaved changes they are
            // removed unasked. On another computer they are deleted, so the question is put even
            // when no buffer is dirty.
            if (unsaved.empty() && !machine) {
                co_await self->remove(items);
                co_return;
            }
            NameOrder::sort(unsaved);
            std::optional<std::string> name;
            if (machine)
                name = self->machineNameOf(*machine);
            self->ask(
                WorkspaceAlert{WorkspaceAlert::Remove{Removal{items, unsaved, machine, name}}});
        }(this, std::move(items), machine),
        "moving entries to the Trash");
}

QCoro::Task<> FileOperations::remove(std::vector<FileLocation> entries) {
    QPointer<FileOperations> self(this);
    std::vector<std::string> removed;
    if (!services_)
        co_return;
    Background &background = *services_->fileSystems().background;
    // Reduced here too, since this can be called with a list that has not been through
    // askToRemove.
    const std::vector<FileLocation> items = outermost(entries);
    for (const FileLocation &item : items) {
        const std::string path = FilePathText::trimmed(item.path);
        const fs::path url(path);
        const std::string name = FilePathText::name(path);
        // No machine means this computer, and that alone decides whether messages speak of the
        // Trash or of deleting.
        const bool trashing = !item.machine;
        // Holds only what was really removed before this item, as names are added at the end of a
        // successful round.
        const std::string suffix = before(removed, trashing ? "moved to the Trash" : "deleted");
        auto fail = [&](const std::exception_ptr &error) {
            refuse(CorvaneError::fileNotRemoved(url, trashing,
                                                why(error, name, item.machine) + suffix),
                   item.machine);
        };
        FileSystem fileSystem = co_await services_->fileSystem(item.machine);
        if (!self)
            co_return;
        if (!fileSystem) {
            fail(std::make_exception_ptr(ProjectFileError::machineUnreachable(*item.machine)));
            co_return;
        }
        std::optional<FileRemoval> removal;
        const std::function<void()> removing = [&] {
            // Checked in the same job, directly before the removal, and thrown so that it is
            // reported like any other failure. The path is resolved to catch a link that leads
            // into protected data.
            if (!item.machine && fileSystem->isUnderProtectedRoot(
                                     core::FilePaths::key(core::FilePaths::resolved(path))))
                throw ProjectFileError::protected_();
            removal = fileSystem->removeEntry(path);
        };
        std::exception_ptr error;
        co_await failureOf(background, removing, error);
        if (!self)
            co_return;
        // With neither an error nor a removal, `why` is given a null pointer and answers "it
        // failed". Later items are left alone.
        if (error || !removal) {
            fail(error);
            co_return;
        }
        // Told only once the entry is gone, and before the next item is begun, so a later failure
        // does not hold back the news of this one.
        services_->entryRemoved(*removal, item, *fileSystem);
        removed.push_back(name);
    }
}

} // namespace corvane::ui
