/*
 * Gives the port its fallback answers for implementations that cannot add or edit computers, and
 * the adapter that forwards to the machines service. The adapter holds only a reference, so the
 * service must outlive it, and what the service throws passes straight through. makeFolder() is
 * the one adapter call that adds a step of its own.
 */
#include "CorvaneUI/Machines/MachineServicePort.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Remote/Machines/MachineService.h"

#include "model/ProjectFileError.h"

namespace corvane::ui {

Stream<std::vector<core::MachineStatus>> MachineServiceAdapter::statuses() {
    return service_.statuses();
}

void MachineServiceAdapter::systemDidWake() {
    service_.systemDidWake();
}

void MachineServiceAdapter::remove(const MachineID &machine, bool stoppingSessions) {
    service_.remove(machine, stoppingSessions);
}

core::RemoteFolderAnswer MachineServiceAdapter::folder(const std::string &path,
                                                       const MachineID &machine) {
    return service_.folder(path, machine);
}

void MachineServiceAdapter::makeFolder(const std::string &path, const MachineID &machine) {
    // The service has no files to offer while the computer is not connected. Since this method
    // returns nothing, that has to surface as an exception or the caller would take the folder as
    // made. Holding the pointer keeps the file system alive for the whole call.
    const auto files = service_.files(machine);
    if (!files)
        throw ProjectFileError::machineNotConnected(machine);
    files->createFolder(path);
}

void MachineServiceAdapter::connect(const MachineID &machine) {
    service_.connect(machine);
}

std::shared_ptr<core::GitObserving> MachineServiceAdapter::git(const MachineID &machine) {
    return service_.git(machine);
}

std::shared_ptr<core::ProjectFileSystem> MachineServiceAdapter::files(const MachineID &machine) {
    return service_.files(machine);
}

Stream<core::MachineCheckEvent> MachineServicePort::check(const std::string &) {
    auto [stream, continuation] = Stream<core::MachineCheckEvent>::make();
    // Finishing at once gives the reader an end instead of an endless wait. In AddMachineModel,
    // readCheck() then finds no event and settles on finished with canAdd false.
    continuation.finish();
    // The explicit move is needed because a structured binding is not moved implicitly on return.
    return std::move(stream);
}

core::SignInCommand MachineServicePort::signIn(const std::string &) {
    return {};
}

// Throws because a returned identity would be taken as success: AddMachineModel::add() passes
// whatever it gets to its callbacks.
MachineID MachineServicePort::add(const std::string &destination, const std::string &,
                                  const std::string &) {
    throw core::MachineServiceError::notChecked(destination);
}

// Throwing, unlike the silent default of disconnect(), keeps the caller from believing that the
// change was stored.
void MachineServicePort::update(const MachineID &machine, const core::MachineChange &) {
    throw core::MachineServiceError::unknownMachine(machine);
}

// Reports that the path could not be judged, rather than claiming that the executable is there or
// missing.
core::RemoteExecutableCheck MachineServicePort::checkExecutable(const std::string &, ProviderID,
                                                                const MachineID &) {
    return {core::RemoteExecutableCheck::Unknown{"not connected"}};
}

core::MachineRemoval MachineServicePort::removal(const MachineID &) {
    return {};
}

std::vector<std::string> MachineServiceAdapter::sshConfigHosts() {
    return service_.sshConfigHosts();
}

// AddMachineModel calls this from its feed's thread and add() through offMain, so neither call
// arrives on the main thread from there.
Stream<core::MachineCheckEvent> MachineServiceAdapter::check(const std::string &destination) {
    return service_.check(destination);
}

core::SignInCommand MachineServiceAdapter::signIn(const std::string &destination) {
    return service_.signIn(destination);
}

MachineID MachineServiceAdapter::add(const std::string &destination, const std::string &name,
                                     const std::string &icon) {
    return service_.add(destination, name, icon);
}

void MachineServiceAdapter::disconnect(const MachineID &machine) {
    service_.disconnect(machine);
}

void MachineServiceAdapter::update(const MachineID &machine, const core::MachineChange &change) {
    service_.update(machine, change);
}

core::RemoteExecutableCheck MachineServiceAdapter::checkExecutable(const std::string &path,
                                                                   ProviderID provider,
                                                                   const MachineID &machine) {
    return service_.checkExecutable(path, provider, machine);
}

core::MachineRemoval MachineServiceAdapter::removal(const MachineID &machine) {
    return service_.removal(machine);
}

} // namespace corvane::ui
