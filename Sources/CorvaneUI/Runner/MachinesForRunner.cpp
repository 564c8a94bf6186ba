#include "CorvaneUI/Runner/MachinesForRunner.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"

namespace corvane::ui {

bool MachinesForRunner::isConnected(const MachineID &machine) const {
    return machines_.isConnected(machine);
}

std::optional<std::string> MachinesForRunner::name(const MachineID &machine) const {
    return machines_.name(machine);
}

std::optional<std::string> MachinesForRunner::system(const MachineID &machine) const {
    const auto status = machines_.status(machine);
    if (!status || !status->facts)
        return std::nullopt;
    return status->facts->system;
}

std::optional<std::string> MachinesForRunner::home(const MachineID &machine) const {
    const auto &homes = machines_.homes();
    const auto found = homes.find(machine);
    if (found == homes.end())
        return std::nullopt;
    return found->second;
}

std::string MachinesForRunner::notConnectedClause(const std::string &name,
                                                  const MachineID &machine) const {
    const auto &badges = machines_.badges();
    const auto found = badges.find(machine);
    const MachineWording::State state = found == badges.end() ? std::nullopt : found->second.state;
    return MachineWording::notConnectedClause(name, state);
}

} // namespace corvane::ui
