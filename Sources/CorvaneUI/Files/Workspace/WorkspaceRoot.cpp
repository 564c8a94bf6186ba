/*
 * Keeps the shown root and its file system in step, and reports computers that connect or go. Both
 * public ways to follow a root end in the private follow, which compares keys, swaps the state and
 * then calls the owner's hooks. A root on another computer may start without a file system: the
 * caller awaits remoteFileSystem and passes the result to found, or machineAnswered brings one,
 * and both store it through take. Apart from that, followMachines registers a removal handler and
 * starts a watch that compares connection times between looks.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <vector>

namespace corvane::ui {

WorkspaceRoot::WorkspaceRoot(Background *background, MachinesModel *machines,
                             FileServices *services, Workspace workspace, QObject *parent)
    : ObservableObject(parent), background_(background), machines_(machines), services_(services),
      workspace_(std::move(workspace)) {}

std::optional<std::filesystem::path> WorkspaceRoot::url() const {
    const auto &root = location();
    if (!root || !root->isLocal())
        return std::nullopt;
    return std::filesystem::path(root->path);
}

std::optional<FileKey> WorkspaceRoot::key() const {
    return keyOf(location());
}

std::optional<FileKey> WorkspaceRoot::keyOf(const std::optional<FileLocation> &location) {
    if (!location)
        return std::nullopt;
    // Trimming makes "/srv/app/" and "/srv/app" on one computer give equal keys, while the same
    // path on two computers gives different ones.
    return FileKey{location->machine, core::FilePathText::trimmed(location->path)};
}

void WorkspaceRoot::follow(const std::optional<std::filesystem::path> &root,
                           const std::optional<std::string> &problem) {
    std::optional<FileLocation> location;
    if (root)
        location = FileLocation{std::nullopt, root->string()};
    // The null file system is deliberate: a root on this computer holds none, and isAtHand does
    // not ask for one.
    follow(std::move(location), nullptr, problem);
}

bool WorkspaceRoot::follow(const FileLocation &machineRoot) {
    if (keyOf(machineRoot) == keyOf(location_)) {
        assign(problem_, std::optional<std::string>(), &WorkspaceRoot::problemChanged);
        // Still without a file system: the caller asks for it again, say after the computer
        // was renamed.
        return !fileSystem_;
    }
    // A computer shown before lends its kept tree's file system at once.
    FileSystem kept;
    // No kept tree and a kept tree without a file system both become null here. The key can be
    // dereferenced because a location was given, so keyOf returns a value.
    if (workspace_.keptFileSystem)
        kept = workspace_.keptFileSystem(*keyOf(machineRoot)).value_or(nullptr);
    follow(machineRoot, std::move(kept), std::nullopt);
    // Must come after the call above, which sets the asking flag to false whenever the root
    // changes.
    setAskingForFileSystem(!fileSystem_);
    return !fileSystem_;
}

void WorkspaceRoot::follow(std::optional<FileLocation> location, FileSystem fileSystem,
                           const std::optional<std::string> &problem) {
    assign(problem_, problem, &WorkspaceRoot::problemChanged);
    if (keyOf(location) == keyOf(location_)) {
        // The same root, perhaps written with a trailing "/": only a missing file system of its
        // computer is taken.
        if (location && location->machine && fileSystem && !fileSystem_)
            take(std::move(fileSystem));
    } else {
        // The file system is replaced before the location, so code reacting to the new location
        // does not find the old root's file system. Clearing the root drops it too.
        setFileSystem(location ? std::move(fileSystem) : nullptr);
        assign(location_, std::move(location), &WorkspaceRoot::locationChanged);
        setAskingForFileSystem(false);
        if (workspace_.rootChanged)
            workspace_.rootChanged();
    }
    if (workspace_.rootFollowed)
        workspace_.rootFollowed();
}

void WorkspaceRoot::found(FileSystem fileSystem, const FileLocation &root) {
    // An answer for a root that was left meanwhile returns before the asking flag is touched,
    // since that flag now belongs to the root shown.
    if (location_ != root)
        return;
    setAskingForFileSystem(false);
    // A null answer only ends the asking. If machineAnswered delivered a file system first, that
    // one stays.
    if (fileSystem && !fileSystem_)
        take(std::move(fileSystem));
}

void WorkspaceRoot::machineAnswered(const MachineID &machine, FileSystem fileSystem) {
    // A root on this computer has no machine, which compares unequal to any given one, so it
    // returns here too.
    if (!fileSystem || !location_ || location_->machine != machine)
        return;
    setAskingForFileSystem(false);
    // Taken even while one is held: a computer that connected again hands its new file system
    // to the shown tree, which watches again and reads what it missed meanwhile.
    take(std::move(fileSystem));
}

void WorkspaceRoot::take(FileSystem fileSystem) {
    setFileSystem(std::move(fileSystem));
    if (workspace_.fileSystemTaken)
        workspace_.fileSystemTaken();
}

void WorkspaceRoot::setFileSystem(FileSystem fileSystem) {
    fileSystem_ = std::move(fileSystem);
    // The flag only says whether one is held. Replacing one file system by another leaves it true,
    // so the fileSystemTaken hook in take is what tells the owner of the exchange.
    assign(hasFileSystem_, fileSystem_ != nullptr, &WorkspaceRoot::hasFileSystemChanged);
}

void WorkspaceRoot::setAskingForFileSystem(bool asking) {
    assign(isAskingForFileSystem_, asking, &WorkspaceRoot::isAskingForFileSystemChanged);
}

QCoro::Task<WorkspaceRoot::FileSystem> WorkspaceRoot::remoteFileSystem(MachineID machine) {
    // What the task needs is copied into locals first, and no member is read after the co_await,
    // so the task does not depend on this object while it waits.
    QPointer<MachinesModel> machines = machines_;
    Background *background = background_;
    if (!machines || !background)
        co_return FileSystem();
    // The service may wait for the computer, and the window may close meanwhile: the guard
    // finds the service gone rather than a freed one.
    auto ask = [service = machines->serviceGuard(), machine] {
        return service->with([&](MachineServicePort &port) { return port.files(machine); })
            .value_or(nullptr);
    };
    FileSystem fileSystem;
    try {
        fileSystem = co_await offMain(*background, std::move(ask));
    } catch (const std::exception &) {
        fileSystem.reset(); // a computer that cannot be asked has no file system to offer
    }
    co_return fileSystem;
}

// ---- Computers ----

MachinesModel *WorkspaceRoot::machines() const {
    return machines_;
}

WorkspaceRoot::MachineSet WorkspaceRoot::machinesConnected(const MachineSet &connected) {
    MachineSet fresh;
    for (const MachineID &machine : connected)
        if (!connectedMachines_.contains(machine))
            fresh.insert(machine);
    // The whole set is replaced, not merged: after {a, b}, a call with {b, c} returns {c}, and a
    // later {a, b, c} returns {a} again.
    connectedMachines_ = connected;
    return fresh;
}

void WorkspaceRoot::followMachines(MachinesModel &machines) {
    // The handler token is part of the test, so the same model is followed again after
    // stopFollowingMachines cleared it.
    if (machines_ == &machines && machineRemovals_)
        return;
    // Has to run while machines_ still points to the old model, because the handler is erased from
    // there.
    stopFollowingMachines();
    machines_ = &machines;
    if (services_)
        services_->buffers().follow(&machines);
    const Uuid token = Uuid::random();
    QPointer<WorkspaceRoot> self(this);
    machines.removalHandlers[token] = [self](const MachineID &machine) {
        if (self)
            self->machineRemoved(machine);
    };
    machineRemovals_ = token;
    // Taken as the starting point before the first look, so computers already connected are not
    // reported as new.
    machineConnects_ = connected(machines);
    // Bumped before arming, so a handler left from an earlier follow sees another generation and
    // does not arm itself again.
    ++machineTracking_;
    trackMachineConnections();
}

void WorkspaceRoot::stopFollowingMachines() {
    if (machineRemovals_ && machines_)
        machines_->removalHandlers.erase(*machineRemovals_);
    machineRemovals_.reset();
}

std::unordered_map<MachineID, Date> WorkspaceRoot::connected(const MachinesModel &machines) {
    std::unordered_map<MachineID, Date> table;
    for (const core::MachineStatus &status : machines.statuses())
        if (status.state.kind == core::MachineState::Kind::connected)
            table[status.id()] = status.facts ? status.facts->connectedAt : Date::min();
    return table;
}

void WorkspaceRoot::trackMachineConnections() {
    if (!machines_)
        return;
    std::unordered_map<MachineID, Date> table;
    QPointer<WorkspaceRoot> self(this);
    const std::uint64_t generation = machineTracking_;
    // Exactly one handler is armed at a time: each change of the statuses gives one new look.
    Tracking::run([&] { table = connected(*machines_); },
                  [self, generation] {
                      if (self && self->machineTracking_ == generation)
                          self->trackMachineConnections();
                  },
                  this);
    std::vector<MachineID> fresh;
    // Comparing times also catches a reconnection with no disconnected state seen in between:
    // known since 10:00, now since 10:05, counts as fresh. An unchanged time does not.
    for (const auto &[machine, since] : table)
        if (const auto known = machineConnects_.find(machine);
            known == machineConnects_.end() || known->second != since)
            fresh.push_back(machine);
    // Stored before the hooks run, so a hook that leads to another look compares with the new
    // table and does not report the same connection twice.
    machineConnects_ = std::move(table);
    for (const MachineID &machine : fresh)
        if (workspace_.machineConnected)
            workspace_.machineConnected(machine);
}

void WorkspaceRoot::machineRemoved(const MachineID &machine) {
    // Forgotten first, so the same computer added and connected later counts as new.
    machineConnects_.erase(machine);
    if (workspace_.machineRemoved)
        workspace_.machineRemoved(machine);
}

} // namespace corvane::ui
