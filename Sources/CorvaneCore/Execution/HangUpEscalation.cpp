/*
 * Arms a cancellable sleep on a thread of its own, whose body owns the clock and the callback.
 */
#include "CorvaneCore/Execution/HangUpEscalation.h"

namespace corvane::core {

std::shared_ptr<ProcessManager::Task> HangUpEscalation::arm(std::shared_ptr<Clock> clock,
                                                            std::function<void()> escalate,
                                                            std::chrono::nanoseconds wait) {
    return std::make_shared<ProcessManager::Task>(
        [clock = std::move(clock), escalate = std::move(escalate), wait](std::stop_token stop) {
            clock->sleep(wait, stop);
            // A cancel also ends the sleep, so without this look cancelling would escalate at
            // once.
            if (stop.stop_requested())
                return;
            escalate();
        });
}

} // namespace corvane::core
