#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core::ThisComputer {

// The machine id in a machine-id file's text: its first line, 32 lower-case hexadecimal digits.
std::optional<std::string> machineID(std::string_view text);

// This computer's identity in the form a Linux machine reports its own ("linux:" and the
// machine id), so that a destination leading back here is recognised. Reads /etc/machine-id,
// else /var/lib/dbus/machine-id, as the connect script does on a machine; absent when neither
// gives an id.
std::optional<std::string> hardware(const std::filesystem::path &root = "/");

} // namespace corvane::core::ThisComputer
