/*
 * Schedules one-shot callbacks by pairing a detached coroutine with a cancellable task slot. The
 * coroutine gets the slot's token and its own share of the sleeper, while the caller gets the slot
 * inside a handle, so the two sides meet only through that token.
 */
#include "CorvaneUI/Terminal/TerminalTimers.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "model/WallClock.h"

namespace corvane::ui {

namespace {

class SlotHandle : public TerminalTimers::Handle {
public:
    void cancel() override { slot.cancel(); }
    TaskSlot slot;
};

QCoro::Task<> waitThenRun(std::shared_ptr<Sleeper> sleeper, TerminalTimers::Duration delay,
                          Token token, std::function<void()> action) {
    const bool passed = co_await sleeper->sleep(delay, token);
    // Both checks matter: the sleep must have run its course, and the token must still be live
    // when the coroutine resumes.
    if (passed && token.alive())
        action();
}

} // namespace

TerminalTimers::TerminalTimers(std::shared_ptr<Clock> clock, std::shared_ptr<Sleeper> sleeper)
    : clock_(std::move(clock)), sleeper_(std::move(sleeper)) {}

Date TerminalTimers::now() const {
    return clock_->now();
}

std::unique_ptr<TerminalTimers::Handle> TerminalTimers::after(Duration delay,
                                                              std::function<void()> action) {
    auto handle = std::make_unique<SlotHandle>();
    detach(waitThenRun(sleeper_, delay, handle->slot.begin(), std::move(action)),
           "a terminal timer");
    return handle;
}

} // namespace corvane::ui
