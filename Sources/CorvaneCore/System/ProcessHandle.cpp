#include "CorvaneCore/System/ProcessHandle.h"

#include <poll.h>
#include <signal.h>

// The C library's header for process descriptors lacks C linkage in this version.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace corvane::core {

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
    // Zero and negative ids name groups or the caller's own group: never a process of ours.
    if (pid <= 0)
        return std::nullopt;
    const int descriptor = ::pidfd_open(pid, 0);
    if (descriptor < 0)
        return std::nullopt;
    return ProcessHandle(pid, UniqueFd(descriptor));
}

bool ProcessHandle::runs(pid_t pid) {
    const auto process = open(pid);
    return process && !process->hasEnded();
}

bool ProcessHandle::hasEnded() const {
    return waitForEnd(std::chrono::milliseconds(0));
}

bool ProcessHandle::waitForEnd(std::chrono::milliseconds limit) const {
    // The descriptor turns readable once the process has exited.
    pollfd entry{descriptor_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

std::optional<Date> ProcessHandle::startTime(ProcessInspecting &inspector) const {
    if (hasEnded())
        return std::nullopt;
    auto start = inspector.startTime(pid_);
    // Alive after the read, and held since before it: the pid named this process throughout.
    if (hasEnded())
        return std::nullopt;
    return start;
}

bool ProcessHandle::signal(int number) const {
    return ::pidfd_send_signal(descriptor_.get(), number, nullptr, 0) == 0;
}

bool ProcessHandle::signalGroup(int number) const {
    if (hasEnded())
        return false;
    return ::kill(-pid_, number) == 0;
}

bool ProcessHandle::signalGroupOrProcess(int number) const {
    return signalGroup(number) || signal(number);
}

} // namespace corvane::core
