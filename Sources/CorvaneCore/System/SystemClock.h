#pragma once

#include "model/WallClock.h"

#include <chrono>
#include <stop_token>

namespace corvane::core {

// This computer's clock for services that wait: the time is the wall clock's, and sleeps are
// measured on the monotonic clock, so that a change of the wall clock neither shortens nor
// stretches them.
class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

// This computer's monotonic clock, for deadlines and pauses only: `now()` counts from an
// arbitrary start (its dates mean nothing on a calendar), so a stepped wall clock neither
// stretches nor cuts a deadline taken from it.
class MonotonicClock final : public Clock {
public:
    Date now() const override {
        return Date(std::chrono::duration_cast<Date::duration>(
            std::chrono::steady_clock::now().time_since_epoch()));
    }
    bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) override;
};

} // namespace corvane::core
