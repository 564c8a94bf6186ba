#pragma once

#include "CorvaneCore/Execution/ProcessManager.h"
#include "Support/ManualClock.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/TmuxFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane::core {

// Reaches into the manager's table, so that tests can hold executions of every kind without
// going through a launch, and can run the manager's private steps one at a time.
class ProcessManagerTesting {
public:
    static void insert(ProcessManager &manager, ProcessManager::Entry entry) {
        manager.table_.insert(std::move(entry));
    }
    static std::shared_ptr<ProcessManager::Task> escalation(ProcessManager &manager,
                                                            const ExecutionID &id) {
        const auto found = manager.table_.find(id);
        return found ? found->escalation : nullptr;
    }
    static bool isSweeping(ProcessManager &manager) { return manager.local_.isSweeping(); }
    static void checkPaneAlive(ProcessManager &manager, const ExecutionID &id) {
        manager.local_.checkPaneAlive(id);
    }
    static void startHostedSweep(ProcessManager &manager) { manager.local_.startHostedSweep(); }
    static bool sweepHostedPanes(ProcessManager &manager) {
        return manager.local_.sweepHostedPanes();
    }
    static void paneExited(ProcessManager &manager, const ExecutionID &id) {
        manager.local_.paneExited(id);
    }
    static bool attach(ProcessManager &manager, const ExecutionID &id) {
        return manager.attach(id);
    }
    static void armExitWatch(ProcessManager &manager, const ExecutionID &id) {
        manager.armExitWatch(id);
    }
    static void settleHosted(ProcessManager &manager, const std::vector<Execution> &executions) {
        manager.settleStopped(executions, {});
    }
};

namespace testing {

// A manager over a private tmux server and a manual clock, with helpers that hold real
// processes in the manager's table: in a pseudo-terminal of the test, or in a session of the
// server.
class HeldExecutionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tmuxProgram = installedTmux();
        if (tmuxProgram.empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        runner = std::make_shared<RecordingRunner>();
        server.emplace(tmuxProgram, folder.folder / "t.sock", folder.folder / "t.conf", runner);
        server->writeConfiguration();
        manager = ProcessManager::create(clock, processShellEnvironment(), folder.configuration,
                                         server, ProcessManager::defaultStallLimit, monotonic);
    }

    void TearDown() override {
        manager.reset();
        terminals.clear();
        if (server)
            server->run({"kill-server"});
    }

    static Execution execution(ExecutionHost host, ExecutionRole role,
                               std::optional<ProcessRef> pid,
                               Date launchedAt = date::fromSecondsSinceReferenceDate(0)) {
        return Execution(ExecutionID(), ProviderID::claudeCode, "/", launchedAt,
                         ExecutionOrigin::corvane, std::move(pid), std::nullopt, std::move(host),
                         role, std::nullopt, std::nullopt, true);
    }

    static ProcessManager::Entry entry(Execution execution) {
        return ProcessManager::Entry{
            std::move(execution),
            nullptr,
            std::make_shared<OutputBuffer>(ProcessManager::outputHighWaterMark,
                                           ProcessManager::outputLowWaterMark),
            nullptr,
            std::nullopt,
            nullptr,
            nullptr,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
    }

    // The tmux part of an execution held in a session of the application's tmux here.
    static ProcessManager::Hosted hostedHere(const std::string &session) {
        return ProcessManager::Hosted{.kind = ProcessManager::Hosted::Kind::own(),
                                      .session = session,
                                      .exitWatch = nullptr,
                                      .lastAttachAt = std::nullopt};
    }

    // Moves the clock on by `step` until the condition holds: what the test waits for may come
    // from a wait on the clock that has not begun yet when the test first looks.
    bool advancingUntil(std::chrono::nanoseconds step, const std::function<bool()> &condition) {
        return eventually([&] {
            if (condition())
                return true;
            clock->advance(step);
            return condition();
        });
    }

    // A file that appears when the script has reached the point where it writes it.
    std::filesystem::path marker(const std::string &name) const { return folder.folder / name; }
    bool reached(const std::string &name) const {
        return eventually([&] { return std::filesystem::exists(marker(name)); });
    }

    // How the process of a terminal held by the test ended, once it has.
    struct Ended {
        std::mutex lock;
        std::optional<PseudoTerminal::Ending> ending;
        std::optional<PseudoTerminal::Ending> get() {
            std::lock_guard guard(lock);
            return ending;
        }
    };

    // Runs the script in a pseudo-terminal and holds it in the manager as running here.
    ExecutionID holdInTerminal(const std::string &script, ExecutionRole role,
                               const std::shared_ptr<Ended> &ended) {
        auto terminal = std::make_shared<PseudoTerminal>(
            "/bin/sh", std::vector<std::string>{"sh", "-c", script},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, folder.folder, 80, 24, false, false);
        terminal->start([](Bytes) { return false; }, [] {},
                        [ended](PseudoTerminal::Ending ending) {
                            std::lock_guard guard(ended->lock);
                            ended->ending = ending;
                        });
        terminals.push_back(terminal);
        auto held =
            entry(execution(ExecutionHost::inProcess(), role, ProcessRef::local(terminal->pid())));
        held.terminal = terminal;
        const ExecutionID id = held.execution.id();
        ProcessManagerTesting::insert(*manager, std::move(held));
        return id;
    }

    // Starts the script in a session of the server and holds it there, with no viewer.
    ExecutionID holdInTmux(const std::string &script, ExecutionRole role, bool withPid = true) {
        const ExecutionID id;
        const std::string session = TmuxServer::sessionName(id);
        server->createSession(session, folder.folder, {"/bin/sh", "-c", script}, {}, 80, 24);
        const auto pane = server->pane(session);
        EXPECT_TRUE(pane);
        std::optional<ProcessRef> pid;
        if (withPid && pane)
            pid = ProcessRef::local(pane->pid);
        auto held =
            entry(Execution(id, ProviderID::claudeCode, "/", date::fromSecondsSinceReferenceDate(0),
                            ExecutionOrigin::corvane, pid, std::nullopt,
                            ExecutionHost::tmux(server->socket().string(), session), role,
                            std::nullopt, std::nullopt, true));
        held.hosted = hostedHere(session);
        ProcessManagerTesting::insert(*manager, std::move(held));
        return id;
    }

    std::optional<TmuxServer::Pane> paneOf(const ExecutionID &id) {
        return server->pane(TmuxServer::sessionName(id));
    }

    // Whether the pane ended as expected. tmux may show a pane dead without ever learning how
    // its process ended, which reads as unknown; that is accepted too.
    bool paneEnded(const ExecutionID &id, const ExitStatus &expected) {
        if (!eventually([&] {
                const auto pane = paneOf(id);
                return pane && pane->isDead;
            }))
            return false;
        eventually([&] { return paneOf(id)->exit() != ExitStatus::unknown(); },
                   std::chrono::seconds(2));
        const auto exit = paneOf(id)->exit();
        return exit == expected || exit == ExitStatus::unknown();
    }

    ManagerFolder folder;
    std::filesystem::path tmuxProgram;
    std::shared_ptr<RecordingRunner> runner;
    std::optional<TmuxServer> server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // What the manager's pauses between checks are measured on; it stands still unless moved.
    std::shared_ptr<ManualClock> monotonic = std::make_shared<ManualClock>();
    std::shared_ptr<ProcessManager> manager;
    std::vector<std::shared_ptr<PseudoTerminal>> terminals;
};

// Whether our tmux server still holds the execution's session.
inline bool sessionExists(const TmuxServer &server, const ExecutionID &id) {
    return server.presence(TmuxServer::sessionName(id)).kind == TmuxServer::Presence::Kind::present;
}

} // namespace testing
} // namespace corvane::core
