// The runner over the real process manager, with a stand-in agent in a private tmux server.
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/CoreRunnerPorts.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "CorvaneUI/Views/Window/RegistryTerminals.h"
#include "Runner/RunnerFixture.h"
#include "Terminal/ManualTimers.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/TmuxFixture.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using core::testing::ClockDriver;
using core::testing::ManagerFolder;
using core::testing::RecordingRunner;

class RealRunner : public ::testing::Test {
protected:
    void SetUp() override {
        tmuxProgram = core::testing::installedTmux();
        if (tmuxProgram.empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        commands = std::make_shared<RecordingRunner>();
        server.emplace(tmuxProgram, folder.configuration.tmuxSocketURL(),
                       folder.configuration.tmuxConfigurationURL(), commands);
        server->writeConfiguration();
    }

    void TearDown() override {
        runner.reset();
        manager.reset();
        if (server) {
            try {
                server->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // A new manager and runner over the same server, as after a restart of the application;
    // with the given terminals in place of the fixture's fake ones.
    void restart(std::shared_ptr<RunnerTerminals> terminals = nullptr) {
        runner.reset();
        manager = core::ProcessManager::create(clock, core::testing::processShellEnvironment(),
                                               folder.configuration, server);
        runner = std::make_unique<Runner>(
            std::make_shared<CoreRunnerProcesses>(manager, nullptr, nullptr), std::move(terminals));
        runner->launcher->startHook = [this] {
            const ExecutionID id;
            const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1"));
            auto started = manager->launch(
                core::testing::script(folder.folder, "echo agent-ready; exec sleep 600"),
                ProviderID::claudeCode, id, key);
            return core::SessionLauncher::Launch{started, key};
        };
    }

    // Lets real processes get somewhere while the runner's own clock moves on.
    bool eventually(const std::function<bool()> &done) {
        return corvane::testing::eventually(
            [&] {
                if (done())
                    return true;
                runner->advance(std::chrono::milliseconds(50));
                return false;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(20));
    }

    ManagerFolder folder;
    std::filesystem::path tmuxProgram;
    std::shared_ptr<RecordingRunner> commands;
    std::optional<core::TmuxServer> server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ClockDriver driver{clock, std::chrono::milliseconds(100)};
    std::shared_ptr<core::ProcessManager> manager;
    std::unique_ptr<Runner> runner;
};

TEST_F(RealRunner, LaunchesStopsAndTakesBackAfterARestart) {
    restart();
    runner->runner->start();
    runner->settle();

    const auto key = runner->run(runner->runner->launching().startSession(
        folder.folder, ProviderInstance::local(ProviderID::claudeCode), {}));
    ASSERT_TRUE(key);
    EXPECT_TRUE(runner->runner->lookup().isLive(*key));
    EXPECT_TRUE(runner->runner->views().hasTerminal(*key))
        << "the io came from the process manager";
    ASSERT_TRUE(eventually([&] {
        auto screen = runner->run(runner->runner->console().screen(*key));
        return screen && screen->find("agent-ready") != std::string::npos;
    }));

    // The stop goes to the real process; its end comes back through the event stream.
    auto stopped = std::make_shared<std::optional<bool>>();
    detach(Runner::capture(runner->runner->stopping().stopAndWait(*key), stopped), "stop");
    ASSERT_TRUE(eventually([&] { return stopped->has_value(); }));
    EXPECT_EQ(*stopped, std::optional(true));
    EXPECT_FALSE(runner->runner->lookup().isLive(*key));

    // A second session survives the application's restart and is taken back.
    runner->runner->isHeld = [](const SessionRunner::Running &) { return true; };
    const auto second = runner->run(runner->runner->launching().startSession(
        folder.folder, ProviderInstance::local(ProviderID::claudeCode), {}));
    ASSERT_TRUE(second);
    const ExecutionID kept = runner->runner->lookup().running(*second)->id();
    restart();
    runner->runner->start();
    auto survey = runner->run(runner->runner->hosting().adoptHostedSessions());
    EXPECT_FALSE(survey.shortfall);
    EXPECT_TRUE(runner->runner->hosting().hasSurveyedHostedSessions());
    auto adopted = runner->runner->lookup().running(*second);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->id(), kept);
    EXPECT_TRUE(adopted->isLive());
    EXPECT_TRUE(runner->runner->stopping().mayStillRun(kept));
}

// The cycle of a session that ended and is started again under its key, whose program then ends
// at once: the new run shows its own terminal, its end and its status come through as soon as
// it ends, and what it printed stays on its screen.
TEST_F(RealRunner, ARunThatEndsAtItsLaunchOverAnEndedOneTellsHowItEnded) {
    restart();
    runner->runner->isHeld = [](const SessionRunner::Running &) { return true; };
    runner->runner->start();
    runner->settle();
    const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1"));
    const auto launchUnderKey = [&](const std::string &program) {
        runner->launcher->startHook = [this, key, program] {
            const ExecutionID id;
            auto started = manager->launch(core::testing::script(folder.folder, program),
                                           ProviderID::claudeCode, id, key);
            return core::SessionLauncher::Launch{started, key};
        };
        return runner->run(runner->runner->launching().startSession(
            folder.folder, ProviderInstance::local(ProviderID::claudeCode), {}));
    };
    const auto ended = [&](const ExitStatus &status) {
        return eventually([&] {
            const auto run = runner->runner->lookup().running(key);
            return run && run->execution.exit() == status;
        });
    };

    ASSERT_EQ(launchUnderKey("echo first; read line; exit 0"), key);
    ExecutionID previous = runner->runner->lookup().running(key)->id();
    ASSERT_TRUE(manager->typeLiterally("x", previous));
    ASSERT_TRUE(manager->press({core::TerminalKey::enter}, previous));
    ASSERT_TRUE(ended(ExitStatus::exited(0)));

    for (int again = 0; again < 12; ++again) {
        ASSERT_EQ(launchUnderKey("echo cannot start >&2; exit 3"), key);
        const ExecutionID id = runner->runner->lookup().running(key)->id();
        EXPECT_TRUE(runner->terminals->existingView(id)) << "the new run's own view";
        EXPECT_FALSE(runner->terminals->existingView(previous)) << "the ended run's view let go";
        ASSERT_TRUE(ended(ExitStatus::exited(3))) << "launch " << again;
        const auto screen = runner->run(runner->runner->console().screen(key));
        EXPECT_TRUE(screen && screen->find("cannot start") != std::string::npos);
        previous = id;
    }
}

// The cycle seen with a real agent: a session resumed again and again while the phone console's
// agent beside it is hung up and started again at the same moment, its ended execution discarded
// as the resume comes in. Each resumed run's own view draws what the run prints, whether it waits
// or ends at once, and the run's end comes with its status.
TEST_F(RealRunner, AResumeBesideTheConsolesHangUpAndRelaunchDrawsItsOwnOutput) {
    ManualTimers time;
    TerminalViewRegistry registry(time.timers, [](const std::string &) {});
    restart(registryTerminals(registry));
    runner->runner->isHeld = [](const SessionRunner::Running &) { return true; };
    runner->runner->start();
    runner->settle();
    const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1"));
    const auto consoleAgent = core::testing::script(folder.folder, "echo console; exec sleep 600");
    std::optional<ExecutionID> console;
    const auto shows = [&](const ExecutionID &id, const std::string &text) {
        return eventually([&] {
            const CorvaneTerminalView *view = registry.existingView(id);
            if (!view)
                return false;
            const auto rows = view->visibleRows();
            return std::any_of(rows.begin(), rows.end(), [&](const auto &row) {
                return row.text.find(text) != std::string::npos;
            });
        });
    };
    const auto endsWith = [&](const ExitStatus &status) {
        return eventually([&] {
            const auto run = runner->runner->lookup().running(key);
            return run && run->execution.exit() == status;
        });
    };

    for (int round = 0; round < 8; ++round) {
        const bool endsAtOnce = round % 2 == 1;
        const std::string said = "resumed-" + std::to_string(round);
        const std::string program =
            "echo " + said + (endsAtOnce ? "; exit 3" : "; read line; exit 0");
        runner->launcher->startHook = [this, key, program] {
            const ExecutionID id;
            auto started = manager->launch(core::testing::script(folder.folder, program),
                                           ProviderID::claudeCode, id, key);
            return core::SessionLauncher::Launch{started, key};
        };
        // The console is hung up and started again just before the resume.
        const std::optional<ExecutionID> hungUp = console;
        if (hungUp)
            manager->stop(*hungUp, core::StopMode::hangUp);
        const ExecutionID next;
        manager->launchConsole(consoleAgent, ProviderID::claudeCode, next,
                               "token-" + next.description());
        console = next;
        ASSERT_EQ(runner->run(runner->runner->launching().startSession(
                      folder.folder, ProviderInstance::local(ProviderID::claudeCode), {})),
                  key);
        const ExecutionID id = runner->runner->lookup().running(key)->id();
        if (hungUp) {
            ASSERT_TRUE(eventually([&] {
                const auto ended = manager->execution(*hungUp);
                return ended && ended->exit();
            }));
            manager->discard(*hungUp);
        }

        EXPECT_TRUE(shows(id, said)) << "round " << round;
        if (endsAtOnce) {
            EXPECT_TRUE(endsWith(ExitStatus::exited(3))) << "round " << round;
            continue;
        }
        ASSERT_TRUE(manager->typeLiterally("x", id));
        ASSERT_TRUE(manager->press({core::TerminalKey::enter}, id));
        EXPECT_TRUE(endsWith(ExitStatus::exited(0))) << "round " << round;
    }
    if (console)
        manager->stop(*console, core::StopMode::kill);
}

} // namespace
} // namespace corvane::ui::testing
