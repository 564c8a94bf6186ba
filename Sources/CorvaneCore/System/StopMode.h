#pragma once

namespace corvane::core {

// How a stop asks an execution to end: a hang-up it may answer by saving and quitting, or a
// kill it cannot refuse. The process manager and the scripts that stop a process on another
// computer both speak it.
enum class StopMode { hangUp, kill };

} // namespace corvane::core
