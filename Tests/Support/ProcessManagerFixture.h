#pragma once

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/TemporaryFolder.h"
#include "Support/TmuxFixture.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::core::testing {

using corvane::testing::eventually;

// The launch of a small /bin/sh script that stands in for an agent.
inline LaunchSpec script(const std::filesystem::path &folder, const std::string &text,
                         std::vector<SupportFile> files = {},
                         std::map<std::string, std::string> environment = {},
                         std::optional<std::string> remoteControlName = std::nullopt,
                         std::optional<std::string> rejoinedEntry = std::nullopt) {
    return LaunchSpec("/bin/sh", {"-c", text, "agent"}, folder, std::move(environment),
                      std::move(files), std::move(remoteControlName), std::move(rejoinedEntry));
}

// Every command of its shell fails, so that it falls back to the test's own environment.
inline std::shared_ptr<ShellEnvironment> processShellEnvironment() {
    using corvane::testing::FakeCommandRunner;
    return std::make_shared<ShellEnvironment>(
        std::make_shared<FakeCommandRunner>(FakeCommandRunner::answering(resultOf(1))),
        std::filesystem::path("/bin/sh"));
}

// A support folder of its own in a short temporary path (tmux sockets allow 107 bytes), and a
// manager over it with a manual clock.
class ManagerFolder {
public:
    ManagerFolder() {
        folder = temporary.path();
        configuration = CoreConfiguration::standard(folder);
        configuration.supportDirectory = folder / "s";
        configuration.launchSupportDirectory = configuration.supportDirectory / "launches";
        std::filesystem::create_directories(configuration.launchSupportDirectory);
        ::chmod(configuration.supportDirectory.c_str(), 0700);
        ::chmod(configuration.launchSupportDirectory.c_str(), 0700);
    }

    TemporaryFolder temporary{TemporaryFolder::shortBase()};
    std::filesystem::path folder;
    CoreConfiguration configuration;
};

// Moves a manual clock on by `step` whenever something sleeps on it, for code that polls.
class ClockDriver {
public:
    ClockDriver(std::shared_ptr<ManualClock> clock, std::chrono::nanoseconds step)
        : thread_([clock = std::move(clock), step](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (clock->sleepers() > 0)
                      clock->advance(step);
                  // Paces the manual clock against the real processes the test waits on.
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}

private:
    std::jthread thread_;
};

// The next event of the stream, waiting at most a generous deadline for a real process.
inline std::optional<ProcessManager::Event>
nextEvent(Stream<ProcessManager::Event> &stream,
          std::chrono::seconds limit = std::chrono::seconds(15)) {
    std::stop_source timeout;
    std::jthread timer([&timeout, limit](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        if (!wake.wait_for(guard, stop, limit, [] { return false; }))
            timeout.request_stop();
    });
    return stream.next(timeout.get_token());
}

// The error the action throws, or nothing when it returns.
inline std::optional<CorvaneError> failure(const std::function<void()> &action) {
    try {
        action();
    } catch (const CorvaneError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace corvane::core::testing
