#pragma once

#include "model/Bytes.h"
#include "model/CommandRunning.h"

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane::core {

// The environment that the user's login shell sets up (PATH and the variables of the shell's
// profile and start-up files), which a program started from the desktop does not see. Each
// instance asks the shell at most once, on first use, and gives every caller the same answer.
// The variables come back unfiltered. Safe to use from any thread.
class ShellEnvironment {
public:
    using Variables = std::map<std::string, std::string>;

    // `shell` absent: `defaultShell()`. Nothing runs before the first request.
    explicit ShellEnvironment(std::shared_ptr<CommandRunning> runner,
                              std::optional<std::filesystem::path> shell = std::nullopt);
    // Stops a capture that is still running (its shells are stopped) and waits for it.
    ~ShellEnvironment();

    ShellEnvironment(const ShellEnvironment &) = delete;
    ShellEnvironment &operator=(const ShellEnvironment &) = delete;

    // SHELL from our own environment when set and not empty, else the user's shell in the
    // password database, else "/bin/sh". Not checked for existence.
    static std::filesystem::path defaultShell();

    // What the interactive login shell runs: a start marker and a NUL byte, every variable
    // NUL-separated, an end marker.
    static const std::string &interactiveScript();

    // The captured variables; waits for the capture on first use. Never fails: when no shell
    // answers, our own process environment is the answer.
    Variables values();
    std::optional<std::string> value(const std::string &name);

    // The variables between the markers of `interactiveScript()`; absent when a marker is
    // missing. Whatever start-up files print around the markers is ignored.
    static std::optional<Variables> parseFenced(const Bytes &output);
    // NAME=value entries separated by NUL bytes, decoded as UTF-8 with ill-formed sequences
    // replaced. Entries without "=" or with an empty name are skipped; a later entry wins.
    static Variables parse(const Bytes &output);

private:
    Variables capture(std::stop_token stop);

    std::shared_ptr<CommandRunning> runner_;
    std::filesystem::path shell_;
    std::mutex lock_;
    std::shared_future<Variables> captured_;
    std::jthread capture_;
};

} // namespace corvane::core
