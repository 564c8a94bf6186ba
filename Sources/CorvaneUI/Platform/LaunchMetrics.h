#pragma once

#include <optional>
#include <string>

namespace corvane::ui::LaunchMetrics {

// Seconds since this program started: the kernel's record of the process start, but no earlier
// than the moment the program was loaded, since a script that builds it and then `exec`s it
// keeps its own process (and start) for the program.
std::optional<double> elapsedSinceProcessStart();
// The later start of the two: `sinceProcessStart` from the kernel's record (absent when
// unreadable) and `sinceLoaded` from the program's own load.
double sinceProgramStart(std::optional<double> sinceProcessStart, double sinceLoaded);
// The seconds between the process start (field 22 of /proc/self/stat, in clock ticks since boot)
// and now (the first number of /proc/uptime); absent when either text cannot be read.
std::optional<double> elapsed(const std::string &processStat, const std::string &uptime,
                              long ticksPerSecond);

// The log line for the browser's first rows after `elapsed` seconds.
std::string browserReadyLine(std::optional<double> elapsed);
// Logs how long the session list took to get its first rows, once per process.
void recordBrowserReady();

} // namespace corvane::ui::LaunchMetrics
