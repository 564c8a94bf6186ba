/*
 * Measures how long the program has been running, from the kernel's start record and from a clock
 * reading taken while the program loaded, and logs the time once when the browser is ready. The
 * arithmetic and the wording take their input as arguments, and `elapsedSinceProcessStart` gathers
 * the readings.
 */
#include "CorvaneUI/Platform/LaunchMetrics.h"

#include "model/Log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace corvane::ui {

namespace {

std::string readWhole(const char *path) {
    // A file that cannot be opened gives an empty text, for which `elapsed` answers nothing.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::atomic<bool> browserReadyLogged = false;

// Set while the program's image is initialised, before main.
const std::chrono::steady_clock::time_point programLoaded = std::chrono::steady_clock::now();

} // namespace

std::optional<double> LaunchMetrics::elapsed(const std::string &processStat,
                                             const std::string &uptime, long ticksPerSecond) {
    // The command name may hold blanks and parentheses: fields count from the last ")".
    const auto close = processStat.rfind(')');
    if (close == std::string::npos || ticksPerSecond <= 0)
        return std::nullopt;
    std::istringstream fields(processStat.substr(close + 1));
    std::string field;
    // The first word after the last ")" is field 3, so the loop ends with field 22 in `field`.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return std::nullopt;
    std::istringstream uptimeFields(uptime);
    double upSeconds = 0;
    if (!(uptimeFields >> upSeconds))
        return std::nullopt;
    try {
        // With 500000 ticks at 100 a second the start is at 5000 s; an uptime of 5002.5 s then
        // gives 2.5.
        const double started = std::stod(field) / static_cast<double>(ticksPerSecond);
        const double result = upSeconds - started;
        if (result < 0)
            return std::nullopt;
        return result;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

double LaunchMetrics::sinceProgramStart(std::optional<double> sinceProcessStart,
                                        double sinceLoaded) {
    // The smaller span is the later start: 12 s by the kernel and 0.4 s since loading give 0.4.
    return sinceProcessStart ? std::min(*sinceProcessStart, sinceLoaded) : sinceLoaded;
}

std::optional<double> LaunchMetrics::elapsedSinceProcessStart() {
    const std::chrono::duration<double> loaded = std::chrono::steady_clock::now() - programLoaded;
    return sinceProgramStart(
        elapsed(readWhole("/proc/self/stat"), readWhole("/proc/uptime"), ::sysconf(_SC_CLK_TCK)),
        loaded.count());
}

std::string LaunchMetrics::browserReadyLine(std::optional<double> elapsed) {
    if (!elapsed)
        return "launch: browser ready, but the process start time could not be read";
    return "launch: browser ready " + std::to_string(std::llround(*elapsed * 1000.0)) +
           " ms after process start";
}

void LaunchMetrics::recordBrowserReady() {
    // `exchange` returns the old value, so of several callers at once just one logs.
    if (browserReadyLogged.exchange(true))
        return;
    Log::ui().notice("{}", Log::pub(browserReadyLine(elapsedSinceProcessStart())));
}

} // namespace corvane::ui
