#pragma once

#include "model/Date.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::providers {

// On Linux the agent records a process's start in its register as the kernel's count of clock
// ticks since boot (field 22 of /proc/<pid>/stat), not as a date. This turns such a count into
// the date it stands for on this computer, the same way this computer's process inspector
// dates a running process, so that the two can be compared.
struct ClaudeProcessClock {
    ClaudeProcessClock() = delete;

    // Absent when the boot time or the tick rate cannot be read.
    static std::optional<Date> startOfTicks(std::uint64_t ticks);

    // The date of `ticks` for a computer booted at `bootTime` (seconds since 1970) with the
    // given number of ticks per second; absent for a count no running process can have.
    static std::optional<Date> dateOfTicks(std::uint64_t ticks, std::int64_t bootTime,
                                           std::uint64_t ticksPerSecond);
    // The "btime" line of /proc/stat.
    static std::optional<std::int64_t> bootTime(std::string_view systemStat);
};

} // namespace corvane::providers
