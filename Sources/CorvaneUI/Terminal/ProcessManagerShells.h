#pragma once

#include "CorvaneUI/Terminal/ShellPorts.h"

#include <memory>

namespace corvane::core {
class ProcessManager;
}

namespace corvane::ui {

// The process manager as the session shells use it.
std::shared_ptr<ShellProcesses> shellProcessesOver(std::shared_ptr<core::ProcessManager> manager);

} // namespace corvane::ui
