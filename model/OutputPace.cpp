/*
 * Keeps a changeable rate and a measurement of the output that arrived before any rate was set,
 * both behind one mutex. Once a rate has been set, the measurement is frozen.
 */
#include "model/OutputPace.h"

#include <ctime>

namespace corvane {

ContinuousClock::time_point ContinuousClock::now() noexcept {
    // The boot-time clock, unlike the plain monotonic one, goes on counting during suspend.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

OutputPace::OutputPace(std::optional<double> rate, std::int64_t allowance)
    : current_(rate), everPaced_(rate.has_value()), allowance_(allowance < 0 ? 0 : allowance) {}

std::optional<double> OutputPace::rate() const {
    std::lock_guard guard(lock_);
    return current_;
}

void OutputPace::setRate(std::optional<double> rate) {
    std::lock_guard guard(lock_);
    current_ = rate;
    // Only ever raised here, so clearing the rate later cannot reopen the head to new reports.
    if (rate)
        everPaced_ = true;
}

bool OutputPace::hasPaced() const {
    std::lock_guard guard(lock_);
    return everPaced_;
}

void OutputPace::noteUnpaced(std::int64_t bytes, ContinuousClock::time_point at) {
    std::lock_guard guard(lock_);
    if (everPaced_)
        return;
    headBytes_ += bytes;
    if (!headFirst_)
        headFirst_ = at;
    headLast_ = at;
}

std::optional<OutputPace::UnpacedHead> OutputPace::unpacedHead() const {
    std::lock_guard guard(lock_);
    // Reports of zero bytes set the instants too, so the byte count is checked as well.
    if (!headFirst_ || !headLast_ || headBytes_ <= 0)
        return std::nullopt;
    // A single report gives 0 seconds, so check before dividing bytes by it.
    return UnpacedHead{headBytes_, std::chrono::duration<double>(*headLast_ - *headFirst_).count()};
}

} // namespace corvane
