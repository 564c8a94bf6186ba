#pragma once

#include "model/WallClock.h"

namespace corvane::core {

// A clock for deadlines that keeps counting while the computer sleeps (CLOCK_BOOTTIME): its
// instants are the time since boot, written as dates after 1970, and its sleeps end on that
// clock. A wait for a retry or a lingering channel therefore counts the sleep of the laptop
// too. Its `now` is not the wall time; use it only to measure and wait.
class BootTimeClock final : public Clock {
public:
    Date now() const override;
    bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

} // namespace corvane::core
