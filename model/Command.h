#pragma once

#include "model/Bytes.h"
#include "model/OutputPace.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// An outside program to run to completion. Callers give every field; the runner checks
// nothing here and passes the arguments as they are, without a shell.
struct Command {
    // The limit callers pass when they have no reason for another: 16 MiB.
    static constexpr std::int64_t defaultOutputLimit = 16 * 1024 * 1024;

    // Started at this path, which is also argument zero.
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // Absent: the runner's own current folder.
    std::optional<std::filesystem::path> workingDirectory;
    std::map<std::string, std::string> environment;
    // When it passes, the runner stops the program and the run fails; no result is given.
    std::chrono::nanoseconds timeout{};
    // Bytes kept of standard output, and separately of standard error; the rest is read and
    // dropped.
    std::int64_t outputLimit = defaultOutputLimit;
    // Set: the runner's environment with `environment` laid over it. Clear: exactly
    // `environment`.
    bool inheritsEnvironment = false;
    // Written to standard input, which is then closed; absent: standard input is /dev/null.
    std::optional<Bytes> standardInput;
    // Paces the reading of standard output (standard error is never paced).
    std::shared_ptr<OutputPace> outputPace;
    // Paces the writing of standard input.
    std::shared_ptr<OutputPace> inputPace;

    // Paces compare by identity: a copy shares its paces and is equal to the original.
    bool operator==(const Command &) const = default;
};

// How a program that started and exited ended, with what it wrote.
struct CommandResult {
    // A program ended by a signal reports 128 plus the signal number.
    std::int32_t exitCode = 0;
    Bytes standardOutput;
    Bytes standardError;
    // Standard output or standard error had more bytes than the command's output limit.
    bool isTruncated = false;
    // User plus system time of the program's own process; absent when the runner cannot tell.
    std::optional<std::chrono::nanoseconds> cpuTime;
    // From the first to the last read of standard output; absent when none was read.
    std::optional<std::chrono::nanoseconds> outputSpan;

    // Decoded as UTF-8, each ill-formed sequence replaced by U+FFFD; nothing trimmed.
    std::string outputText() const;
    std::string errorText() const;

    bool operator==(const CommandResult &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::Command> {
    std::size_t operator()(const corvane::Command &command) const noexcept;
};

template <> struct std::hash<corvane::CommandResult> {
    std::size_t operator()(const corvane::CommandResult &result) const noexcept;
};
