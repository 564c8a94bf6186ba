#pragma once

#include <fstream>
#include <string>
#include <sys/types.h>

namespace corvane::testing {

// Whether the process exists and has not ended: a zombie, state "Z" in /proc, has ended.
inline bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace corvane::testing
