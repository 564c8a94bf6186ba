#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "model/ProviderID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// What a connect report means for the machine: whether its system can be used, what its tmux
// allows, the check's lines, and which program path to probe for each agent.
namespace MachineConnectReading {

// The line that refuses an unsupported system or a BusyBox userland; absent when usable.
std::optional<MachineCheck> systemRefusal(const RemoteConnectReport &report);
MachineCheck systemLine(const RemoteConnectReport &report);
RemoteTmuxSupport tmuxSupport(const RemoteConnectReport &report);
// The tmux, files, agents, clock and runtime-folder lines, in that order.
std::vector<MachineCheck> checklist(const MachineFacts &facts, const RemoteConnectReport &report);

struct ExecutablePath {
    std::string path;
    bool isOverride = false;
    bool operator==(const ExecutablePath &) const = default;
};
// Per agent, the person's non-empty override, else the path the connect script found.
std::map<ProviderID, ExecutablePath>
executablePaths(const RemoteConnectReport &report,
                const std::map<ProviderID, std::string> &overrides);

} // namespace MachineConnectReading

} // namespace corvane::core
