#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::ui {

// The terminal host's clock and one-shot timers on the main thread. Tests drive a manual one, so
// nothing waits for real time.
class TerminalTimers {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    // Dropping or cancelling the handle keeps the action from running.
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void cancel() = 0;
    };

    virtual ~TerminalTimers() = default;
    virtual TimePoint now() const = 0;
    // Runs the action on the main thread once `delay` has passed, unless the handle was
    // cancelled or dropped first.
    virtual std::unique_ptr<Handle> after(Duration delay, std::function<void()> action) = 0;

    // Timers of the Qt event loop and the steady clock.
    static std::shared_ptr<TerminalTimers> qt();
};

} // namespace corvane::ui
