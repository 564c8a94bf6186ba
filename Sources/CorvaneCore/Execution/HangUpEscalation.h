#pragma once

#include "CorvaneCore/Execution/ProcessManager.h"
#include "model/WallClock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::core {

// The timer that follows a hang-up: a task that waits out a grace on the injected clock and
// then escalates the stop, unless it was cancelled first. A new hang-up cancels the old task
// and arms a fresh one, so the grace always counts from the latest hang-up.
//
// The task only sleeps and then hands the escalation on; it never waits for the process
// manager's lock itself, so the manager may cancel and release it while holding that lock.
class HangUpEscalation {
public:
    // How long a hung-up process is given before the stronger signal.
    static constexpr std::chrono::seconds grace{5};

    // Starts the task; `escalate` runs on the task's thread once the whole grace has passed
    // without a cancel, and must hold what it calls weakly. A cancel during the sleep ends
    // the task at once.
    static std::shared_ptr<ProcessManager::Task> arm(std::shared_ptr<Clock> clock,
                                                     std::function<void()> escalate,
                                                     std::chrono::nanoseconds wait = grace);
};

} // namespace corvane::core
