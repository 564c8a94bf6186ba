#include "CorvaneUI/Machines/MachineServicePort.h"

#include "CorvaneCore/Remote/MachineService.h"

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

} // namespace corvane::ui
