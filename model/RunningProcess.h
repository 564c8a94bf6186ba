#pragma once

#include "model/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvane {

// One process as an inspector saw it. The pid and the start time together identify it, so
// that a reused pid is never taken for the process that had it before.
struct RunningProcess {
    std::int32_t pid = 0;
    std::optional<std::int32_t> parentPID;
    std::optional<std::filesystem::path> executablePath;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<Date> startedAt;

    bool operator==(const RunningProcess &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::RunningProcess> {
    std::size_t operator()(const corvane::RunningProcess &process) const noexcept;
};
