#pragma once

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include <memory>

namespace corvane::ui::testing {

// Terminal timers on a manual clock: time moves only when a test advances it.
struct ManualTimers {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>(*clock);
    std::shared_ptr<TerminalTimers> timers = std::make_shared<TerminalTimers>(clock, sleeper);

    // What the test made after these timers is gone by now, but the timers it dropped end only
    // on the next turn of the loop.
    ~ManualTimers() { EventLoop::drain(); }

    void advance(std::chrono::milliseconds by) {
        EventLoop::drain();
        sleeper->advance(by);
        EventLoop::drain();
    }
};

} // namespace corvane::ui::testing
