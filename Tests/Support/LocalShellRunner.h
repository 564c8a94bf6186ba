/*
 * Feeds each script to a local /bin/sh and turns the command's result into the answer a remote run
 * gives. The list of scripts is shared under a lock, which is not held while the shell works.
 */
#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/System/SystemCommandRunner.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::core::testing {

// Runs a machine's scripts with this computer's /bin/sh, as a machine's runner would, in an
// environment of the test's choosing; remembers every script it ran.
class LocalShellRunner final : public RemoteRunning {
public:
    explicit LocalShellRunner(std::map<std::string, std::string> environment = {})
        : environment_(std::move(environment)) {}

    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::stop_token stop = {}) override {
        {
            // Noted before the shell starts, so a script that fails or times out is listed too.
            std::lock_guard guard(lock_);
            scripts_.push_back(script);
        }
        Command command;
        command.executable = "/bin/sh";
        // With -s the shell reads its commands from standard input, where the script's data goes.
        command.arguments = {"-s"};
        command.environment = environment_;
        command.inheritsEnvironment = true;
        command.standardInput = script.data();
        command.timeout = timeout;
        command.outputLimit = outputLimit;
        const auto result = SystemCommandRunner(std::chrono::milliseconds(200)).run(command, stop);
        RemoteRunResult answer;
        answer.exitStatus = result.exitCode;
        // When no output can be taken by the script's start mark, the answer's output is empty;
        // the exit status and error text are still passed on.
        answer.output =
            RemoteScript::output(result.standardOutput, script.startMark).value_or(Bytes{});
        answer.errorText = result.errorText();
        answer.isTruncated = result.isTruncated;
        return answer;
    }
    // Only run() works here: a caller that opens a channel gets null.
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

    std::vector<RemoteScript> scripts() const {
        std::lock_guard guard(lock_);
        return scripts_;
    }

private:
    std::map<std::string, std::string> environment_;
    mutable std::mutex lock_;
    std::vector<RemoteScript> scripts_;
};

} // namespace corvane::core::testing
