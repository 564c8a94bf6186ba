#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/Date.h"
#include "model/FileLocation.h"
#include "model/MachineID.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvane::core {
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class FileServices;
class MachinesModel;

// The root of one window's file workspace: the folder the file panel shows, on this computer or
// another (or the problem shown instead), the file system of its computer once that answered,
// and the computers model it follows. What follows from a change (the tree, the tabs waiting for
// the root, a computer's tabs) the owning workspace does through the hooks of `Workspace`.
// Main thread.
class WorkspaceRoot : public ObservableObject {
    Q_OBJECT
public:
    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;
    using MachineSet = std::unordered_set<MachineID>;

    // What the workspace that owns the root does when it changes. Set once; each may be empty.
    struct Workspace {
        // Another root is shown (or none): its tree takes the old one's place, and what the
        // editor was asked to do in the old one is dropped.
        std::function<void()> rootChanged;
        // A root was followed, changed or not: the tabs waiting for it open.
        std::function<void()> rootFollowed;
        // The root's computer handed its file system over (again): the tree lists through it.
        std::function<void()> fileSystemTaken;
        // The file system a tree kept for a root lists through; none without a kept tree.
        std::function<std::optional<FileSystem>(const FileKey &root)> keptFileSystem;
        // A computer connected anew: its open files are read again.
        std::function<void(const MachineID &machine)> machineConnected;
        // A computer was removed: everything of it goes.
        std::function<void(const MachineID &machine)> machineRemoved;
    };

    // The file systems of other computers come from `machines`; without it (or without
    // `background`) there are none. `services` hears of the computers model followed.
    WorkspaceRoot(Background *background, MachinesModel *machines, FileServices *services,
                  Workspace workspace, QObject *parent = nullptr);

    // The panel's root folder, on this computer or another; none while nothing is shown.
    const std::optional<FileLocation> &location() const {
        return track(location_, &WorkspaceRoot::locationChanged);
    }
    // The root folder on this computer; none when the root lies on another computer or there is
    // none.
    std::optional<std::filesystem::path> url() const;
    // The key of the root folder: its computer and its path without trailing "/". Two roots
    // are the same root when their keys are equal.
    std::optional<FileKey> key() const;
    // Shown in the panel in place of the tree.
    const std::optional<std::string> &problem() const {
        return track(problem_, &WorkspaceRoot::problemChanged);
    }
    // Makes a folder of this computer the panel's root, or clears the root; the problem text
    // takes the tree's place.
    void follow(const std::optional<std::filesystem::path> &root,
                const std::optional<std::string> &problem);
    // Makes a folder of another computer the root; true while the root has no file system, so
    // that the caller asks that computer for one, also when the root stays the same. A new root
    // that has none counts as asking for it until `found` or `machineAnswered`.
    bool follow(const FileLocation &machineRoot);
    // The answer to the caller's asking for the root's file system: no longer asking, and the
    // file system taken when the root is still exactly that location and has none yet.
    void found(FileSystem fileSystem, const FileLocation &root);
    // A computer's file system answered: a root on it takes it, also in place of the one it
    // held before the computer connected again.
    void machineAnswered(const MachineID &machine, FileSystem fileSystem);

    // The root's file system once it is known; none on this computer (no panel lists it yet).
    const FileSystem &fileSystem() const { return fileSystem_; }
    bool hasFileSystem() const {
        return track(hasFileSystem_, &WorkspaceRoot::hasFileSystemChanged);
    }
    // A root to list, open files from and make entries in: this computer's always, another
    // computer's once its file system answered (not while it connects or is not connected).
    bool isAtHand() const {
        const std::optional<FileLocation> &root = location();
        return root && (!root->machine || hasFileSystem());
    }
    bool isAskingForFileSystem() const {
        return track(isAskingForFileSystem_, &WorkspaceRoot::isAskingForFileSystemChanged);
    }
    void setAskingForFileSystem(bool asking);
    // The file system of another computer; none when it is not connected or unknown.
    QCoro::Task<FileSystem> remoteFileSystem(MachineID machine);

    // ---- Computers ----

    // The computers model the workspace was made with or follows; none without one.
    MachinesModel *machines() const;
    // Keeps the computers whose file systems answer; gives those not among them before.
    MachineSet machinesConnected(const MachineSet &connected);
    // Follows the computers model: a computer that connects anew, or is removed, is told to the
    // workspace. Following the model already followed does nothing.
    void followMachines(MachinesModel &machines);
    // Ends the removal handler; a stopped window follows again with followMachines.
    void stopFollowingMachines();
    void machineRemoved(const MachineID &machine);

Q_SIGNALS:
    void locationChanged();
    void problemChanged();
    void hasFileSystemChanged();
    void isAskingForFileSystemChanged();

private:
    static std::optional<FileKey> keyOf(const std::optional<FileLocation> &location);
    // A root that changes takes the file system given (none for this computer's folders); the
    // same root only a file system of its computer that it lacked.
    void follow(std::optional<FileLocation> location, FileSystem fileSystem,
                const std::optional<std::string> &problem);
    void take(FileSystem fileSystem);
    void setFileSystem(FileSystem fileSystem);
    void trackMachineConnections();
    // Each connected computer with the time its connection was made; the distant past for
    // one whose facts have not arrived.
    static std::unordered_map<MachineID, Date> connected(const MachinesModel &machines);

    Background *background_;
    QPointer<MachinesModel> machines_;
    FileServices *services_;
    Workspace workspace_;
    std::optional<FileLocation> location_;
    std::optional<std::string> problem_;
    FileSystem fileSystem_;
    bool hasFileSystem_ = false;
    bool isAskingForFileSystem_ = false;
    MachineSet connectedMachines_;
    std::optional<Uuid> machineRemovals_;
    // The computers connected when last looked, with the time of their connection.
    std::unordered_map<MachineID, Date> machineConnects_;
    // Bumped when another model is followed: a change handler armed before does nothing.
    std::uint64_t machineTracking_ = 0;
};

} // namespace corvane::ui
