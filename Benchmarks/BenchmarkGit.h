#pragma once

// Git for making the benchmarks' repositories, kept from the user's own configuration.

#include "CorvaneCore/System/SystemCommandRunner.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::benchmarks {

// A home of its own and no system configuration, so that no one's settings change the figures.
inline const std::map<std::string, std::string> &gitEnvironment() {
    static const std::map<std::string, std::string> environment{
        {"HOME", (std::filesystem::temp_directory_path() / "corvane-bench-git-home").string()},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"PATH", "/usr/bin:/bin"}};
    return environment;
}

// Runs git in `where`; a failure stops the benchmark, whose repository would be wrong.
inline void git(const std::filesystem::path &where, std::vector<std::string> arguments) {
    using namespace std::chrono_literals;
    Command command;
    command.executable = "/usr/bin/git";
    command.arguments = {
        "-C", where.string(), "-c", "user.name=Bench", "-c", "user.email=bench@example.invalid"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.environment = gitEnvironment();
    command.timeout = 600s;
    CommandResult result = core::SystemCommandRunner(100ms).run(command);
    if (result.exitCode != 0)
        throw std::runtime_error("git failed while making the benchmark repository: " +
                                 result.errorText());
}

} // namespace corvane::benchmarks
