#pragma once

#include "CorvaneCore/Remote/Hosting/RemoteSystem.h"
#include "model/ExitStatus.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::core {

// How a dead pane on a machine ended, in this computer's signal numbering: a macOS machine
// numbers some signals otherwise, so its numbers are read through the signal's name.
namespace RemoteExit {

// The name (without "SIG") of a Darwin signal number; absent for a number it does not use.
std::optional<std::string> darwinSignalName(std::int32_t signal);

// From tmux's dead status and dead signal (a number or a name): signalled when there is a
// signal (0 for a number this computer has no signal for), else exited with the status, else
// unknown.
ExitStatus status(std::optional<std::int32_t> deadStatus,
                  const std::optional<std::string> &deadSignal, RemoteSystem system);

} // namespace RemoteExit

} // namespace corvane::core
