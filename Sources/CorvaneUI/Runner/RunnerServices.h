#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "model/WallClock.h"

#include <memory>

namespace corvane::ui {

// What the session runner is made over; its parts take what they need of it.
struct SessionRunnerServices {
    std::shared_ptr<RunnerLauncher> launcher;
    std::shared_ptr<RunnerProcesses> processes;
    std::shared_ptr<RunnerTerminals> terminals;
    // The two ports the shells beside sessions are made over.
    std::shared_ptr<ShellProcesses> shellProcesses;
    std::shared_ptr<ShellTerminals> shellTerminals;
    // Absent when no tmux program was found for views onto the person's own panes.
    std::shared_ptr<ForeignPanes> tmux;
    std::shared_ptr<ProcessInspecting> inspector;
    std::shared_ptr<const WallClock> clock;
    std::shared_ptr<Sleeper> sleeper;
    Background *background = nullptr;
};

} // namespace corvane::ui
