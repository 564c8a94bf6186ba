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

} // namespace corvane::core
