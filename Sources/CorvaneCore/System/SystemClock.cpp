/*
 * Gives both clocks the same stoppable sleep, a wait for a deadline on the steady clock.
 */
#include "CorvaneCore/System/SystemClock.h"

#include <condition_variable>
#include <mutex>

namespace corvane::core {

namespace {

bool sleepOnMonotonicClock(std::chrono::nanoseconds duration, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    // The predicate rereads the clock, so a spurious wake-up goes back to waiting, and a zero or
    // negative duration returns at once.
    woken.wait_until(guard, stop, deadline,
                     [&] { return std::chrono::steady_clock::now() >= deadline; });
    return !stop.stop_requested();
}

} // namespace

bool SystemClock::sleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    return sleepOnMonotonicClock(duration, std::move(stop));
}

bool MonotonicClock::sleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    return sleepOnMonotonicClock(duration, std::move(stop));
}

} // namespace corvane::core
