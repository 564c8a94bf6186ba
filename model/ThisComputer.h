#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The name of the computer the application runs on, as its user sees it: the pretty host name
// of /etc/machine-info, else the host name, else "this computer". The hook helper names the
// computer in its messages by the same rule, so the phone reads one name everywhere.
std::string thisComputersName();

// The rule itself over given facts: the text of /etc/machine-info (none when unreadable) and
// the host name (empty when unknown).
std::string computerName(const std::optional<std::string> &machineInfo, std::string_view hostName);

} // namespace corvane
