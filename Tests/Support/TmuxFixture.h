#pragma once

#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "Support/Eventually.h"
#include "Support/FakeCommandRunner.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::core::testing {

inline std::filesystem::path installedTmux() {
    for (const char *candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A command on a tmux server standing in for the person's own (run without a configuration
// file, from outside any tmux), the way the person would type it.
inline CommandResult personsTmux(const std::filesystem::path &tmux,
                                 const std::filesystem::path &socket,
                                 const std::vector<std::string> &words) {
    Command command;
    command.executable = tmux;
    command.arguments = {"-u", "-S", socket.string(), "-f", "/dev/null"};
    command.arguments.insert(command.arguments.end(), words.begin(), words.end());
    command.environment = {{"TMUX", ""}};
    command.inheritsEnvironment = true;
    command.timeout = std::chrono::seconds(10);
    return SystemCommandRunner(std::chrono::milliseconds(200)).run(command);
}

// Its output, without the line feeds that end it.
inline std::string personsTmuxText(const std::filesystem::path &tmux,
                                   const std::filesystem::path &socket,
                                   const std::vector<std::string> &words) {
    std::string text = personsTmux(tmux, socket, words).outputText();
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

using corvane::testing::resultOf;
// Records every command; answers with the test's script, or else runs the command for real.
using RecordingRunner = corvane::testing::FakeCommandRunner;

// A private tmux server in a temporary folder of its own, killed and removed after each test.
class TmuxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tmux = installedTmux();
        if (tmux.empty()) {
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        }
        folder = temporary.path();
        runner = std::make_shared<RecordingRunner>();
        server.emplace(tmux, folder / "tmux.sock", folder / "tmux.conf", runner);
        server->writeConfiguration();
    }

    void TearDown() override {
        if (server) {
            try {
                server->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // The value of a format for the session's current pane.
    std::string display(const std::string &session, const std::string &format) {
        const auto result =
            server->run({"display-message", "-p", "-t", "=" + session + ":", format});
        std::string text = result.outputText();
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    // Waits for a real process to get somewhere, with a generous deadline.
    static bool eventually(const std::function<bool()> &condition) {
        return corvane::testing::eventually(condition, std::chrono::seconds(10));
    }

    std::filesystem::path tmux;
    TemporaryFolder temporary;
    std::filesystem::path folder;
    std::shared_ptr<RecordingRunner> runner;
    std::optional<TmuxServer> server;
};

} // namespace corvane::core::testing
