/*
 * Reads the boot-time clock and waits on it. The wait polls a one-shot timer together with an
 * eventfd that a stop request writes to, so whichever comes first ends it. The answer is true when
 * the time passed or there was none to wait for, and false on a stop or a failed system call.
 */
#include "CorvaneCore/Remote/Connection/BootTimeClock.h"

#include "CorvaneCore/System/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace corvane::core {

Date BootTimeClock::now() const {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(now.tv_sec) +
                                                           std::chrono::nanoseconds(now.tv_nsec)));
}

bool BootTimeClock::sleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        return false;
    // Must return here: a zero it_value would disarm the timer, and the poll below would then wait
    // for a stop alone.
    if (duration <= std::chrono::nanoseconds::zero())
        return true;
    UniqueFd timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    UniqueFd woken(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!timer || !woken)
        return false;
    itimerspec when{};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    // The rest below a whole second: 1.5 s gives tv_sec 1 and tv_nsec 500000000.
    when.it_value.tv_nsec = static_cast<long>((duration - seconds).count());
    ::timerfd_settime(timer.get(), 0, &when, nullptr);
    const int wakeFd = woken.get();
    // Declared after the descriptors, so it is destroyed before they close, and its destructor
    // waits for a callback running on another thread. A stop that came since the first check runs
    // it at once.
    std::stop_callback onStop(stop, [wakeFd] {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    });
    pollfd watched[2] = {{timer.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (true) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Looked at before the timer, so a stop wins when both are ready.
        if (watched[1].revents != 0 || stop.stop_requested())
            return false;
        if (watched[0].revents != 0)
            return true;
    }
}

} // namespace corvane::core
