#pragma once

#include "CorvaneUI/Runner/RunnerPorts.h"

#include <memory>

namespace corvane::ui {

class TerminalViewRegistry;

// The terminal view registry as the session runner sees it.
std::shared_ptr<RunnerTerminals> runnerTerminals(TerminalViewRegistry &registry);

} // namespace corvane::ui
