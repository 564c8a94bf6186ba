#pragma once

#include "model/Date.h"
#include "model/RunningProcess.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// How providers look at the agents' processes, on this computer or on a remote one. The
// calls that cannot fail answer absent for a process that has ended or cannot be seen.
// Implementations are safe for concurrent calls and throw their own errors.
class ProcessInspecting {
public:
    virtual ~ProcessInspecting() = default;

    // The running processes whose program matches one of the names.
    virtual std::vector<RunningProcess> processes(const std::set<std::string> &names) = 0;

    // The regular files the process has open, and with `includingDescendants` those of all
    // its descendants too.
    virtual std::vector<std::filesystem::path> openFiles(std::int32_t pid,
                                                         bool includingDescendants) = 0;

    // Children, then their children, and so on: breadth-first, each process once.
    virtual std::vector<std::int32_t> descendants(std::int32_t pid) = 0;
    virtual std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &pids) = 0;

    virtual std::optional<Date> startTime(std::int32_t pid) = 0;

    // The remaining questions are optional for an inspector: by default it does not know.
    virtual std::optional<std::int32_t> parent(std::int32_t) { return std::nullopt; }
    // The start as a count of clock ticks since boot, for inspectors that report it.
    virtual std::optional<std::uint64_t> startTicks(std::int32_t) { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> arguments(std::int32_t) { return std::nullopt; }
    // Whether it can answer at present; a remote inspector cannot while it has no reading.
    virtual bool isAnswering() const { return true; }
};

} // namespace corvane
