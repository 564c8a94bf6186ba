#pragma once

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/TemporaryFolder.h"
#include "Support/TmuxFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace corvane::core::testing {

// A support folder with a private tmux server, as one run of the application leaves it, and
// process managers made over it, as the application makes one at every start. The server is
// killed and the folder removed after each test.
class HeldSessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tmux = installedTmux();
        if (tmux.empty()) {
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        }
        folder = temporary.path();
        configuration = CoreConfiguration::standard(folder);
        std::filesystem::create_directories(configuration.launchSupportDirectory);
        // Launches write their environment files only into folders closed to everyone else.
        std::filesystem::permissions(configuration.supportDirectory,
                                     std::filesystem::perms::owner_all);
        std::filesystem::permissions(configuration.launchSupportDirectory,
                                     std::filesystem::perms::owner_all);
        runner = std::make_shared<RecordingRunner>();
        server.emplace(tmux, configuration.tmuxSocketURL(), configuration.tmuxConfigurationURL(),
                       runner);
        server->writeConfiguration();
        shellEnvironment = processShellEnvironment();
    }

    void TearDown() override {
        // A manager's last reference may be held for a moment by one of its own task threads;
        // it is gone, with everything it was doing, before the folder is removed.
        std::vector<std::weak_ptr<ProcessManager>> going(managers.begin(), managers.end());
        managers.clear();
        for (const auto &manager : going) {
            eventually([&] { return manager.expired(); });
        }
        if (server) {
            try {
                server->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // A new process manager over the support folder, as after a restart.
    std::shared_ptr<ProcessManager> makeManager(std::optional<TmuxServer> with) {
        auto manager =
            ProcessManager::create(clock, shellEnvironment, configuration, std::move(with));
        managers.push_back(manager);
        return manager;
    }
    std::shared_ptr<ProcessManager> makeManager() { return makeManager(server); }

    // A held session as a launch leaves it: its variables and its launch folder.
    void holdSession(const ExecutionID &id, const std::string &script,
                     std::map<std::string, std::string> variables) {
        variables.emplace("CORVANE_EXECUTION_ID", id.description());
        server->createSession(TmuxServer::sessionName(id), folder, {"/bin/sh", "-c", script},
                              variables, 80, 24);
        makeLaunchFolder(id);
    }

    void makeLaunchFolder(const ExecutionID &id) {
        std::filesystem::create_directories(configuration.launchSupportDirectory /
                                            id.description());
        std::ofstream(configuration.launchSupportDirectory / id.description() / "settings.json")
            << "{}";
    }

    bool hasLaunchFolder(const ExecutionID &id) const {
        return std::filesystem::exists(configuration.launchSupportDirectory / id.description());
    }

    bool isPresent(const ExecutionID &id) const {
        return server->presence(TmuxServer::sessionName(id)) == TmuxServer::Presence::present();
    }

    bool paneIsDead(const ExecutionID &id) const {
        const auto pane = server->pane(TmuxServer::sessionName(id));
        return pane && pane->isDead;
    }

    // Waits for real processes to get somewhere, with a generous deadline.
    static bool eventually(const std::function<bool()> &condition) {
        return corvane::testing::eventually(condition, std::chrono::seconds(20));
    }

    // Reads the execution's terminal side until it has shown `text`; false after a generous
    // deadline.
    static bool showsText(ExecutionIO &io, const std::string &text, std::string &seen) {
        std::stop_source giveUp;
        std::jthread watchdog([&giveUp](std::stop_token done) {
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock guard(lock);
            wake.wait_for(guard, done, std::chrono::seconds(20), [] { return false; });
            giveUp.request_stop();
        });
        while (seen.find(text) == std::string::npos) {
            const auto block = io.output().next(giveUp.get_token());
            if (!block) {
                return false;
            }
            seen.append(block->begin(), block->end());
        }
        return true;
    }

    std::filesystem::path tmux;
    corvane::testing::TemporaryFolder temporary;
    std::filesystem::path folder;
    CoreConfiguration configuration;
    std::shared_ptr<RecordingRunner> runner;
    std::optional<TmuxServer> server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ShellEnvironment> shellEnvironment;
    std::vector<std::shared_ptr<ProcessManager>> managers;
};

} // namespace corvane::core::testing
