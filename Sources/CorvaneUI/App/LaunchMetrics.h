#pragma once

#include <optional>
#include <string>

namespace corvane::ui::LaunchMetrics {

// Seconds since this process started, from the kernel's record of it; absent when unreadable.
std::optional<double> elapsedSinceProcessStart();
// The seconds between the process start (field 22 of /proc/self/stat, in clock ticks since boot)
// and now (the first number of /proc/uptime); absent when either text cannot be read.
std::optional<double> elapsed(const std::string &processStat, const std::string &uptime,
                              long ticksPerSecond);

// The log line for the browser's first rows after `elapsed` seconds.
std::string browserReadyLine(std::optional<double> elapsed);
// Logs how long the session list took to get its first rows, once per process.
void recordBrowserReady();

} // namespace corvane::ui::LaunchMetrics
