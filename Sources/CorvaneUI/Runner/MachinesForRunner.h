#pragma once

#include "CorvaneUI/Runner/RunnerPorts.h"

namespace corvane::ui {

class MachinesModel;

// What the session runner reads of the remote computers, answered from the interface's one
// machines model, so that the runner and every window judge a computer by the same tables.
class MachinesForRunner final : public RunnerMachines {
public:
    explicit MachinesForRunner(const MachinesModel &machines) : machines_(machines) {}

    bool isConnected(const MachineID &machine) const override;
    std::optional<std::string> name(const MachineID &machine) const override;
    std::optional<std::string> system(const MachineID &machine) const override;
    std::optional<std::string> home(const MachineID &machine) const override;
    std::string notConnectedClause(const std::string &name,
                                   const MachineID &machine) const override;

private:
    const MachinesModel &machines_;
};

} // namespace corvane::ui
