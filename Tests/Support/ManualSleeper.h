#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Park.h"

#include "Support/ManualClock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::ui {

// A sleeper for tests over a manual clock: nothing wakes until the test moves the time, and
// then the sleepers whose deadline passed wake in deadline order, through queued calls (run them
// with EventLoop::drain()).
class ManualSleeper final : public Sleeper {
public:
    explicit ManualSleeper(ManualClock &clock) : clock_(clock) {}

    QCoro::Task<bool> sleep(Duration duration, const Token &token) override;

    // Moves the clock forward and wakes the sleepers that are due.
    void advance(Duration by);
    // How many sleeps are waiting for their deadline.
    std::size_t sleepers() const { return waiting_.size(); }

private:
    struct Waiting {
        Date deadline;
        std::uint64_t order;
        Park park;
        // The sleep's token: once it ended, the sleep woke by itself and waits no more.
        Token token;
    };

    void wakeDue();

    ManualClock &clock_;
    std::vector<Waiting> waiting_;
    std::uint64_t nextOrder_ = 0;
};

} // namespace corvane::ui
