/*
 * Turns a process start counted in clock ticks since boot into a date. startOfTicks gets the tick
 * rate from the system and the boot time from the text of /proc/stat, then leaves the arithmetic
 * to dateOfTicks; a failure at any step gives an absent date. The parsing and the arithmetic work
 * on their arguments alone.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeProcessClock.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane::providers {

std::optional<std::int64_t> ClaudeProcessClock::bootTime(std::string_view systemStat) {
    constexpr std::string_view key = "btime ";
    std::size_t at = 0;
    for (;;) {
        at = systemStat.find(key, at);
        if (at == std::string_view::npos)
            return std::nullopt;
        // The key counts only at the start of a line. A match inside another word, as in "xbtime
        // 5", is stepped over and the search goes on behind it.
        if (at == 0 || systemStat[at - 1] == '\n')
            break;
        at += key.size();
    }
    std::string_view rest = systemStat.substr(at + key.size());
    rest = rest.substr(0, rest.find('\n'));
    std::int64_t seconds = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    return seconds;
}

std::optional<Date> ClaudeProcessClock::dateOfTicks(std::uint64_t ticks, std::int64_t bootTime,
                                                    std::uint64_t ticksPerSecond) {
    // A register entry is the agent's file, so its count may be anything: keep the date
    // within what a time point can hold.
    constexpr std::uint64_t aThousandYears = 1000ull * 366 * 24 * 3600;
    // The zero test must come first because the next one divides by the rate. The limits on both
    // terms keep their sum within range.
    if (ticksPerSecond == 0 || ticks / ticksPerSecond > aThousandYears ||
        bootTime < -std::int64_t(aThousandYears) || bootTime > std::int64_t(aThousandYears))
        return std::nullopt;
    // Whole seconds and the remainder are converted apart, so the full count is never multiplied
    // by a million. At 100 ticks per second, 12345 ticks give 123 s and 45 * 1000000 / 100 =
    // 450000 µs.
    auto sinceBoot = std::chrono::seconds(ticks / ticksPerSecond) +
                     std::chrono::microseconds(ticks % ticksPerSecond * 1'000'000 / ticksPerSecond);
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(bootTime) + sinceBoot));
}

std::optional<Date> ClaudeProcessClock::startOfTicks(std::uint64_t ticks) {
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return std::nullopt;
    std::ifstream stat("/proc/stat", std::ios::binary);
    if (!stat)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto boot = bootTime(text);
    if (!boot)
        return std::nullopt;
    return dateOfTicks(ticks, *boot, static_cast<std::uint64_t>(ticksPerSecond));
}

} // namespace corvane::providers
