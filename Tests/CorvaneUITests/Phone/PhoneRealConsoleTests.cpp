// The phone console over the real process manager and console launcher, with a stand-in agent
// in a private tmux server and the real console socket.
#include "Support/ProcessManagerFixture.h"
#include "Support/StubProvider.h"
#include "Support/TmuxFixture.h"
#include "CorvaneCore/Console/ConsoleLauncher.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "Phone/PhoneConsoleFixture.h"

#include "model/ConsoleEnvelope.h"

#include <QThread>

#include <gmock/gmock.h>

#include <future>

namespace corvane::ui::testing {
namespace {

using ::testing::StartsWith;

// A Claude Code whose console is a shell that waits; every other call is unused.
class StandInConsoleAgent final : public corvane::testing::StubProvider {
public:
    std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                const ConsoleLaunchOptions &) override {
        // The echoed word is the marker the test looks for on the console's screen. The exec then
        // puts cat in the shell's place, and cat blocks reading the terminal, so the console stays
        // up until something ends it. The launch options are ignored.
        return LaunchSpec("/bin/sh", {"-c", "echo console-ready; exec cat"}, folder, {}, {},
                          std::nullopt);
    }
};

TEST(PhoneRealConsole, StartsInTmuxAnswersOverItsSocketAndIsLaunchedAgainAfterItDies) {
    const auto tmuxProgram = core::testing::installedTmux();
    if (tmuxProgram.empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    core::testing::ManagerFolder folder;
    std::optional<core::TmuxServer> server;
    // An optional because that is what the manager's create takes; the test also uses this handle
    // itself, to write the configuration and, at the end, to kill the server.
    server.emplace(tmuxProgram, folder.configuration.tmuxSocketURL(),
                   folder.configuration.tmuxConfigurationURL(),
                   std::make_shared<core::testing::RecordingRunner>());
    server->writeConfiguration();
    // The manager's clock. The fixture is never handed it, so the five seconds advanced further
    // down do not come from here.
    auto processClock = std::make_shared<ManualClock>();
    core::testing::ClockDriver driver{processClock, std::chrono::milliseconds(100)};
    auto manager = core::ProcessManager::create(
        processClock, core::testing::processShellEnvironment(), folder.configuration, server);
    auto registry = std::make_shared<core::ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{std::make_shared<StandInConsoleAgent>()},
        core::ProviderRegistry::MachinePorts{});
    auto launcher =
        std::make_shared<core::ConsoleLauncher>(registry, manager, folder.configuration);
    // Availability is a fixed answer, so the test does not depend on a Claude Code being
    // installed.
    auto live = std::make_shared<LivePhoneConsoleProcess>(launcher, manager, [] {
        return ProviderAvailability::installed("/usr/bin/claude", "2.0",
                                               ProviderCapabilities::resume() |
                                                   ProviderCapabilities::remoteControl());
    });
    // The listener, the console's services and the request sent below must all use this one path.
    const std::filesystem::path socket = folder.configuration.consoleSocketURL();
    auto listener = std::make_shared<core::ConsoleListener>(socket, std::chrono::seconds(20),
                                                            std::chrono::seconds(25));

    {
        // The inner scope destroys the fixture, and the console with it, before the listener is
        // stopped and the manager handle is dropped.
        PhoneConsoleFixture f;
        f.rebuild([&](PhoneConsole::Services &s) {
            s.process = live;
            s.listener = listener;
            s.socket = socket;
            s.folder = folder.configuration.consoleDirectory();
        });
        // This session is the one the list answer must name, as "1. Fix the login".
        f.index(summary(SummarySpec("claude:a").named("Fix the login").active(at(999'000))));
        f.settings.setPhoneConsole(true);
        const auto waitFor = [&](const std::function<bool()> &done) { return f.until(done); };
        detach(f.console->start({}), "start");
        ASSERT_TRUE(waitFor([&] { return f.console->current().has_value(); }));
        // Kept as a copy, since current() empties and later names another execution.
        const ExecutionID console = f.console->current()->execution;
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::starting());
        // A current console only shows that a launch was recorded; the marker on the screen shows
        // that the shell really ran.
        ASSERT_TRUE(waitFor([&] {
            const auto screen = manager->screen(console);
            return screen && screen->find("console-ready") != std::string::npos;
        }));

        // The helper's request, with the token the launch left for it, gets the list.
        const auto token = manager->consoleToken(console);
        ASSERT_TRUE(token);
        // Sent from another thread so that this one can stay in waitFor meanwhile. The captured
        // references stay valid even if an assertion returns early: the destructor of a std::async
        // future waits for its task, and reply is destroyed before the locals declared ahead of
        // it.
        auto reply = std::async(std::launch::async, [&] {
            return sendConsoleFrame(socket, ConsoleRequest(console, *token, "list").encoded());
        });
        ASSERT_TRUE(waitFor([&] {
            // A zero wait only asks whether the future is ready, so get() below does not block.
            return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
        const std::string frame = reply.get();
        ASSERT_FALSE(frame.empty());
        EXPECT_THAT(ConsoleReply::decoded(frame).answer, StartsWith("Recent\n1. Fix the login"));

        // Killed from outside: its end comes through the process events, and after 5 s it is
        // launched again.
        manager->stop(console, core::StopMode::kill);
        ASSERT_TRUE(waitFor([&] { return !f.console->current().has_value(); }));
        EXPECT_EQ(f.console->status().kind, PhoneConsoleStatus::Kind::restarting);
        f.advance(std::chrono::seconds(5));
        // current() is empty between the launches, so it is checked before it is read; comparing
        // with the first execution proves that this is a new one.
        ASSERT_TRUE(waitFor(
            [&] { return f.console->current() && f.console->current()->execution != console; }));
        const ExecutionID second = f.console->current()->execution;
        EXPECT_NE(manager->consoleToken(second), token) << "every launch has a fresh token";

        // Switching the setting off ends the second console too, but the status becomes off where
        // the kill led to restarting.
        f.settings.setPhoneConsole(false);
        EXPECT_TRUE(waitFor([&] { return !f.console->current().has_value(); }));
        EXPECT_EQ(f.console->status(), PhoneConsoleStatus::off());
    }
    listener->stop();
    manager.reset();
    // Ends the private tmux server with whatever still runs in it. tmux reports an error when no
    // server is left, and a failed cleanup must not fail the test.
    try {
        server->run({"kill-server"});
    } catch (...) {
    }
}

} // namespace
} // namespace corvane::ui::testing
