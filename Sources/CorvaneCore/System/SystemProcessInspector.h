#pragma once

#include "model/ProcessInspecting.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The processes of this computer, read from /proc afresh on every call. Everything said about
// one process is read through its own /proc folder, opened once, so that a pid reused while it
// is being read can never mix two processes into one answer. A process that ends or belongs to
// another user while it is read simply drops out of the answer; only a process list that cannot
// be read, or the descriptors of the process asked about, throw a SystemError.
//
// Start ticks stay unknown here (the port's default): on this computer processes are proved by
// their start date.
class SystemProcessInspector : public ProcessInspecting {
public:
    // The processes of this account whose program matches one of the names: another account's
    // process cannot write this account's files, so it runs none of its agents' conversations.
    std::vector<RunningProcess> processes(const std::set<std::string> &names) override;
    std::vector<std::filesystem::path> openFiles(std::int32_t pid,
                                                 bool includingDescendants) override;
    std::vector<std::int32_t> descendants(std::int32_t pid) override;
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &pids) override;
    std::optional<Date> startTime(std::int32_t pid) override;
    std::optional<std::int32_t> parent(std::int32_t pid) override;
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override;

    // The process's current folder; absent when it has ended or cannot be read. The shell
    // launch asks the same question about its shells.
    static std::optional<std::filesystem::path> workingDirectory(std::int32_t pid);

    // Whether any piece of the path, not only the last, is one of the names: an agent that runs
    // a versioned file inside a folder named after it is found by that name.
    static bool nameMatches(std::string_view executablePath, const std::set<std::string> &names);

    // The argument vector in the bytes of a process's command line (each argument ends with a
    // NUL), the program name as launched first. A last argument without its NUL still counts:
    // a process that rewrote its title may have overwritten it.
    static std::vector<std::string> argumentsInCommandLine(std::string_view bytes);

    // The program as launched, the first argument, when it is an absolute path.
    static std::optional<std::string> launchedPathInCommandLine(std::string_view bytes);
};

} // namespace corvane::core
