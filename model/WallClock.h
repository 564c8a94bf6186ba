#pragma once

#include "model/Date.h"

#include <chrono>
#include <stop_token>

namespace corvane {

// The current time of the place an agent runs: this computer's, or a remote computer's as
// shifted by its clock skew. Implementations are safe for concurrent calls.
class WallClock {
public:
    virtual ~WallClock() = default;

    virtual Date now() const = 0;
};

// The clock that services read and wait on, injected so that tests can drive time by hand.
class Clock : public WallClock {
public:
    // Waits for the duration to pass on this clock. Returns early, with false, as soon as a
    // stop is requested; true when the whole duration passed.
    virtual bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) = 0;
};

} // namespace corvane
