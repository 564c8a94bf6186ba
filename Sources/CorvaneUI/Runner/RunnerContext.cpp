/*
 * Answers for a session's computer through the machines port: a key without a machine means this
 * computer, always connected, while an absent port means not connected and unnamed.
 */
#include "CorvaneUI/Runner/RunnerContext.h"

namespace corvane::ui {

bool RunnerContext::machineConnected(const SessionKey &key) const {
    auto machine = key.machine();
    if (!machine)
        return true;
    auto computers = machines();
    return computers && computers->isConnected(*machine);
}

std::string RunnerContext::machineName(const MachineID &machine) const {
    auto computers = machines();
    std::optional<std::string> name = computers ? computers->name(machine) : std::nullopt;
    return name.value_or("another computer");
}

} // namespace corvane::ui
