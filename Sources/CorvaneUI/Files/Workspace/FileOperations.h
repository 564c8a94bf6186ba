#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/CorvaneError.h"
#include "model/FileLocation.h"
#include "model/FileOperation.h"
#include "model/MachineID.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class EditorBuffer;
class FileServices;

// The file operations of one window's file workspace: new files and folders, renames, moves
// within a computer, removals (to the Trash on this computer) and drops from outside, copied or
// moved, with the rows of copies in progress to other computers. Each works on disk through the
// shared FileServices, which tells every window what changed; what the workspace shows
// afterwards it learns through the hooks of `Workspace`. Without services nothing is done.
// Main thread.
class FileOperations : public ObservableObject {
    Q_OBJECT
public:
    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;

    // One row of a copy in progress to another computer.
    struct Copying {
        Uuid id;
        std::string title;
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const Copying &) const = default;
    };

    // What the operations read of the workspace they act in, and tell it. Set once, by the
    // workspace that owns them; each is called on the main thread and may be left empty.
    struct Workspace {
        // The panel's root folder, none while nothing is shown.
        std::function<std::optional<FileLocation>()> root;
        // The folder selected in the panel while the panel shows a tree; none otherwise.
        std::function<std::optional<std::filesystem::path>()> shownSelectionFolder;
        // Shows a question or a failure.
        std::function<void(WorkspaceAlert alert)> ask;
        // An entry was made or arrived on a computer: every window's trees there read it.
        std::function<void(const std::optional<MachineID> &machine, const std::string &path)>
            entryArrived;
        // A file was made in the root still shown: the tree reads again, the file opens in a
        // tab with the keyboard and the panel reveals it.
        std::function<void(const FileLocation &file)> fileMade;
        // A folder was made in the root still shown: the panel shows, reads again and reveals
        // the folder.
        std::function<void(const std::filesystem::path &folder)> folderMade;
    };

    FileOperations(FileServices *services, Workspace workspace, QObject *parent = nullptr);

    // ---- Names (FileOperations.cpp) ----

    // A name with a number: "report 2.txt", "notes 2", ".bashrc 2".
    static std::string numberedName(const std::string &name, int number, bool isFolder);
    // The entries not inside another entry of the list on the same computer, repeats dropped.
    static std::vector<FileLocation> outermost(const std::vector<FileLocation> &entries);
    // What was done before a failure: "", ". “a” was moved before it", ". 3 items were …".
    static std::string before(const std::vector<std::string> &names, const std::string &verb);
    // The first free numbered variant of a dropped item's name in a folder; none when 2 to 100
    // are all taken or the folder's computer stops answering.
    static QCoro::Task<std::optional<std::string>> freeName(std::filesystem::path url,
                                                            FileLocation folder,
                                                            FileSystem fileSystem,
                                                            Background &background);

    // ---- New entries, renames, moves and removals (FileOperations.cpp) ----

    // The folder new entries go to: the panel's selection folder when it lies in the root.
    std::optional<FileLocation> newFileFolder() const;
    // Ask for the name of a new file or folder in a folder (the default one without).
    void askForNewFile(const std::optional<std::filesystem::path> &folder);
    void askForNewFolder(const std::optional<std::filesystem::path> &folder);
    QCoro::Task<> createFile(std::string name, FileLocation folder);
    QCoro::Task<> createFolder(std::string name, FileLocation folder);
    // True when the entry has the new name afterwards.
    QCoro::Task<bool> rename(FileLocation entry, std::string name);
    // Never across computers; the first failure ends the move.
    QCoro::Task<> move(std::vector<FileLocation> entries, FileLocation folder);
    // Removes at once on this computer unless unsaved edits would go; asks otherwise.
    void askToRemove(std::vector<FileLocation> entries);
    QCoro::Task<> remove(std::vector<FileLocation> entries);

    // ---- Drops from outside and copies (FileOperationsDrops.cpp) ----

    // What happened to the entry a failed replacing copy had removed: "; the “a” that was there
    // is in the Trash" or "… was deleted".
    static std::string wentToTrash(const std::string &name, const FileRemoval &removal);
    // Files of this computer dropped on a folder, copied or moved (a folder on another computer
    // is always copied into). Asks first when names are taken there; answers the paths of the
    // items that arrived, in drop order, empty after a question or a failure before anything.
    QCoro::Task<std::vector<std::string>> dropFiles(std::vector<std::filesystem::path> urls,
                                                    FileLocation folder, bool copying);
    // Carries out the clash question's answer.
    QCoro::Task<std::vector<std::string>> answerDrop(DropClash clash, DropChoice choice);
    // Drops without asking; a copy to another computer shows a row in `copies` while it runs.
    // No choice: a name taken meanwhile fails its item.
    QCoro::Task<std::vector<std::string>> performDrop(std::vector<std::filesystem::path> urls,
                                                      FileLocation folder, bool copying,
                                                      std::optional<DropChoice> choice);
    // Stops the copy of that row at the next item, or at once where its file system can; the
    // row goes when the copy has ended.
    void stopCopying(const Uuid &id);
    bool isCopyRunning(const Uuid &id) const { return copyTasks_.contains(id); }
    const std::vector<Copying> &copies() const {
        return track(copies_, &FileOperations::copiesChanged);
    }
    void setCopies(std::vector<Copying> copies);

Q_SIGNALS:
    void copiesChanged();

private:
    std::optional<FileLocation> root() const;
    // The root's key: its computer and its path without trailing "/".
    std::optional<FileKey> rootKey() const;
    void ask(WorkspaceAlert alert) const;
    void entryArrived(const std::optional<MachineID> &machine, const std::string &path) const;
    // `renaming`: the destination is the entry's own folder under a new name, and the file
    // system renames it.
    QCoro::Task<bool> moveEntry(FileLocation entry, FileLocation destination,
                                std::function<CorvaneError(const std::string &)> failure,
                                bool renaming = false);
    std::string why(const std::exception_ptr &error, const std::string &entry,
                    const std::optional<MachineID> &machine) const;
    void refuse(CorvaneError error, const std::optional<MachineID> &machine);
    std::string machineNameOf(const MachineID &machine) const;
    QCoro::Task<std::vector<std::shared_ptr<EditorBuffer>>>
    unsavedBuffers(std::vector<FileLocation> entries);
    // Runs a job off the main thread and files what it threw, if anything, in `error`. Jobs are
    // named std::function values: GCC 12 destroys a lambda temporary of a co_await twice.
    static QCoro::Task<> failureOf(Background &background, const std::function<void()> &job,
                                   std::exception_ptr &error);
    using DropProgress = std::function<void(std::int64_t done, std::int64_t total)>;
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    QCoro::Task<std::vector<std::string>> dropEach(std::vector<std::filesystem::path> urls,
                                                   FileLocation folder, bool copying,
                                                   std::optional<DropChoice> choice,
                                                   DropProgress progress, StopFlag stop);
    struct DropRun;
    struct DropItem;
    struct DropLanding;
    // How an item's step ended: go on with it, nothing to do for it, the drop ends with what
    // was placed (the failure said), or the operations went away meanwhile.
    enum class DropStep { next, skip, stop, gone };
    QCoro::Task<bool> planCopies(DropRun &run, const std::vector<std::filesystem::path> &urls);
    // Where the item lands; a clash is settled by the run's choice.
    QCoro::Task<DropStep> land(DropRun &run, const DropItem &item, DropLanding &landing);
    QCoro::Task<DropStep> trashReplaced(DropRun &run, const DropItem &item, DropLanding &landing);
    QCoro::Task<DropStep> copyItem(DropRun &run, const DropItem &item, const DropLanding &landing);
    QCoro::Task<DropStep> moveItem(DropRun &run, const DropItem &item, const DropLanding &landing);
    void failItem(const DropRun &run, const DropItem &item, const std::string &reason);

    FileServices *services_;
    Workspace workspace_;
    // The stop switches of running copies to other computers, by their rows' ids.
    std::unordered_map<Uuid, StopFlag> copyTasks_;
    std::vector<Copying> copies_;
};

} // namespace corvane::ui
