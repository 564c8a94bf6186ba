#pragma once

#include "CorvaneUI/Runner/RunnerPorts.h"

#include <memory>

namespace corvane::ui {

class TerminalViewRegistry;

// The session runner's terminal port over the application's terminal view registry.
std::shared_ptr<RunnerTerminals> registryTerminals(TerminalViewRegistry &registry);

} // namespace corvane::ui
