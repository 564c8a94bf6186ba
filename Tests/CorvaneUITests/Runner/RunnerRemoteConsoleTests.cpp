// The phone console's hold on a session it starts on another computer: the runner's sessions
// port as the phone console gets it, over the real process manager hosting on a machine that a
// real sshd serves.
#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneUI/Phone/RunnerPhoneSessions.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/CoreRunnerPorts.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "Runner/RunnerFixture.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/QuestioningAgent.h"
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::ui::testing {
namespace {

using core::testing::SSHServer;

TEST(RunnerRemoteConsole, TheConsoleReadsTheQuestionOfASessionThereAndTypesItsFirstPrompt) {
    CORVANE_START_SSH_SERVER(server);
    core::testing::ServiceHarness harness(server->ssh(), server->controlDirectory());
    core::testing::ManagerFolder here;
    // The manager gets no local tmux server, so the session under test can be hosted only on the
    // other machine.
    auto manager = core::ProcessManager::create(std::make_shared<core::SystemClock>(),
                                                core::testing::processShellEnvironment(),
                                                here.configuration, std::nullopt);
    // This pointer shares ownership of the manager while pointing at its remote part, so the
    // hosting the service uses cannot outlive the manager behind it.
    harness.parts.hosting = std::shared_ptr<core::MachineHosting>(manager, &manager->remote());
    auto service = harness.make();
    service->start();
    auto statuses = service->statuses();
    auto checks = service->check(SSHServer::alias);
    // The check's results are drained to the end before the machine is added; their content is not
    // looked at.
    while (checks.next()) {
    }
    const MachineID machine = service->add(SSHServer::alias, "Test box", "desktopcomputer");
    // The remote server is asked for only once the machine reports connected, since before that
    // its absence would say nothing about tmux there.
    core::testing::awaitStatuses(statuses, [](const auto &list) {
        return list.size() == 1 && list[0].state.kind == core::MachineState::Kind::connected;
    });
    if (!manager->remote().remoteServer(machine))
        GTEST_SKIP() << "tmux there could not hold a session";

    // The stand-in asks Claude Code's folder question, then echoes each prompt.
    const std::filesystem::path home = server->folder() / "home";
    // The question is laid out for the column count a new terminal starts with, so its lines match
    // the screen they are later read from.
    corvane::testing::writeFolderQuestion(home, core::ProcessManager::initialColumns);
    const SessionKey key =
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("asks")).qualified(machine);
    Runner runner(std::make_shared<CoreRunnerProcesses>(manager, nullptr, nullptr));
    // The runner asks the fixture's own machines model, which the service does not feed, so the
    // connection is entered by hand.
    runner.machines->connected.insert(machine.rawValue());
    // The launch uses the machine-qualified key prepared above, which is why the outcome's key can
    // be compared with it exactly.
    runner.launcher->startHook = [&] {
        const ExecutionID id;
        auto started =
            manager->launch(LaunchSpec("/bin/sh", {"-c", corvane::testing::questioningAgent()},
                                       home, {}, {}, std::nullopt),
                            ProviderID::claudeCode, id, key);
        return core::SessionLauncher::Launch{started, key};
    };
    runner.runner->start();
    runner.settle();
    SessionRunner &held = *runner.runner;
    const auto phone = phoneSessions({held.console(), held.elsewhere(), held.survey(),
                                      held.hosting(), held.resuming(), held.lookup()});

    const auto outcome = runner.run(
        phone->startReporting(home, ProviderInstance{machine, ProviderID::claudeCode}, {}));
    const auto *launched = std::get_if<StartOutcome::Launched>(&outcome.value);
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->key, key);
    // A missing screen reads as empty text, so polling goes on and a failed check still has
    // something to print.
    const auto screen = [&] { return runner.run(phone->screen(key)).value_or(""); };
    // Two clocks are in play: the agent over ssh needs real time, up to 60 seconds, while each
    // poll also moves the runner's manual clock by 50 ms so that its own waits can finish.
    const auto shows = [&](const std::string &text) {
        return corvane::testing::eventually(
            [&] {
                runner.advance(std::chrono::milliseconds(50));
                return screen().find(text) != std::string::npos;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(20));
    };

    // Its start-up question is read off its screen and answered with keys.
    ASSERT_TRUE(shows("Trust this folder?")) << screen();
    const auto menu = core::StartupQuestionScreen::read(screen());
    ASSERT_TRUE(menu) << screen();
    EXPECT_EQ(menu->options.size(), 2u);
    // Down moves from the first option to the second and Enter takes it, which the agent confirms
    // with its next line.
    ASSERT_TRUE(runner.run(phone->press({core::TerminalKey::down, core::TerminalKey::enter}, key)));
    EXPECT_TRUE(shows("chose the second")) << screen();

    // The first prompt goes in as a paste, then Enter after the pause.
    auto typed = std::make_shared<std::optional<bool>>();
    // The submit runs detached because its pause passes only as the loop below advances the
    // runner's clock. The apostrophe and double quotes in the prompt show that the text reaches
    // the agent without being altered by a shell on the way.
    detach(Runner::capture(phone->submit("fix the login; it's \"broken\"", key), typed), "type");
    ASSERT_TRUE(corvane::testing::eventually([&] {
        runner.advance(std::chrono::milliseconds(250));
        return typed->has_value();
    }));
    EXPECT_EQ(*typed, std::optional(true));
    EXPECT_TRUE(shows("prompt: fix the login; it's \"broken\"")) << screen();

    // The runner goes before the machine is removed. From here on the reference held is dangling,
    // and so nothing below may use it or the phone port.
    runner.runner.reset();
    service->remove(machine, true);
    core::testing::awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
}

} // namespace
} // namespace corvane::ui::testing
