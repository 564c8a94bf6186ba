#pragma once

#include "model/WallClock.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace corvane {

// A clock for tests: time stands still until the test moves it. A sleeper wakes when the
// clock has been moved past its deadline, so no test waits for real time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = date::fromSecondsSinceReferenceDate(0));

    Date now() const override;
    bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;

    // Moves the time forward (or, with a negative amount, back) and wakes the sleepers whose
    // deadline has come.
    void advance(std::chrono::nanoseconds by);
    void set(Date now);

    // How many threads are asleep on this clock right now.
    std::size_t sleepers() const;
    // Blocks until at least `count` threads are asleep, so that a test moves the time only
    // once the code under test waits on it.
    void waitForSleepers(std::size_t count = 1) const;

    // How many sleeps have begun since the clock was made, ended ones included.
    std::size_t sleepsStarted() const;
    // Blocks until at least `count` sleeps have begun, so that a test that lets code sleep
    // again and again (a timer that is restarted) knows when the newest one has its deadline.
    void waitForSleepsStarted(std::size_t count) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable_any changed_;
    Date now_;
    std::size_t sleepers_ = 0;
    std::size_t sleepsStarted_ = 0;
};

} // namespace corvane
