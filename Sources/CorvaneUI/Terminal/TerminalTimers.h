#pragma once

#include "model/Date.h"

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {
class Clock;
}

namespace corvane::ui {

class Sleeper;

// One-shot actions on the main thread for the terminal host's callback-driven parts (settling
// resizes, routing the wheel, hiding program copies), over the kit's injected clock and
// sleeper, so tests drive them with a manual clock.
class TerminalTimers {
public:
    using Duration = std::chrono::milliseconds;

    // Dropping or cancelling the handle keeps the action from running.
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void cancel() = 0;
    };

    TerminalTimers(std::shared_ptr<Clock> clock, std::shared_ptr<Sleeper> sleeper);

    Date now() const;
    // Runs the action on the main thread once `delay` has passed, unless the handle was
    // cancelled or dropped first.
    std::unique_ptr<Handle> after(Duration delay, std::function<void()> action);

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Sleeper> sleeper_;
};

} // namespace corvane::ui
