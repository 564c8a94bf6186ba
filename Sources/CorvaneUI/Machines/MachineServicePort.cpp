#include "CorvaneUI/Machines/MachineServicePort.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Remote/MachineService.h"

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

} // namespace corvane::ui
