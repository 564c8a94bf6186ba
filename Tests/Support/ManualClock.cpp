/*
 * Keeps a time that moves only through advance() and set(), and blocks sleepers until it reaches
 * their deadlines. One lock guards the time and both counters, and one condition variable serves
 * sleepers and those waiting for sleepers, so each change notifies all.
 */
#include "Support/ManualClock.h"

namespace corvane {

ManualClock::ManualClock(Date start) : now_(start) {}

Date ManualClock::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

bool ManualClock::sleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::unique_lock guard(lock_);
    Date deadline = now_ + std::chrono::duration_cast<Date::duration>(duration);
    ++sleepers_;
    ++sleepsStarted_;
    changed_.notify_all();
    // The wait gives the lock up only here, so whoever sees the raised counters finds the deadline
    // already fixed. At time 10, a sleep of 5 outlasts advance(3) and returns true after
    // advance(2); a stop before 15 returns false.
    bool passed = changed_.wait(guard, stop, [&] { return now_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return passed;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    {
        std::lock_guard guard(lock_);
        now_ += std::chrono::duration_cast<Date::duration>(by);
    }
    changed_.notify_all();
}

void ManualClock::set(Date now) {
    {
        std::lock_guard guard(lock_);
        now_ = now;
    }
    changed_.notify_all();
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard guard(lock_);
    return sleepers_;
}

void ManualClock::waitForSleepers(std::size_t count) const {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return sleepers_ >= count; });
}

std::size_t ManualClock::sleepsStarted() const {
    std::lock_guard guard(lock_);
    return sleepsStarted_;
}

void ManualClock::waitForSleepsStarted(std::size_t count) const {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return sleepsStarted_ >= count; });
}

} // namespace corvane
