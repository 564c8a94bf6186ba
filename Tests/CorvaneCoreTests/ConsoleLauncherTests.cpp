/*
 * Checks that the console is launched only when the provider can serve as one, and that its token
 * is handed over and read back correctly. A stub provider supplies a small shell script in place
 * of Claude Code, and the launcher passes it through a process manager that may or may not have a
 * tmux server. Each fixture test calls makeManager first, since the manager and the launcher are
 * empty until then. The tests then look at what is left on disk, at the error raised, or at the
 * screen of the running script.
 */
#include "CorvaneCore/Console/ConsoleLauncher.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/ManualClock.h"
#include "Support/ProcessManagerFixture.h"
#include "Support/StubProvider.h"
#include "Support/TmuxFixture.h"
#include "TestText.h"

#include "model/CorvaneError.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using testing::ManagerFolder;

// A Claude Code provider that gives a console specification (a shell that shows its console
// variables and waits) and records the options it was given.
class ConsoleProvider final : public corvane::testing::StubProvider {
public:
    // Set to false to play an installed provider that has no console to offer.
    bool givesSpec = true;
    // Stays empty until the launcher asks for a specification, so a test can tell "never asked"
    // from "asked with these options".
    std::optional<ConsoleLaunchOptions> asked;

    std::optional<LaunchSpec> consoleLaunchSpec(const std::filesystem::path &folder,
                                                const ConsoleLaunchOptions &options) override {
        // Recorded before the check below, so the options are kept even when the answer is no
        // specification.
        asked = options;
        if (!givesSpec)
            return std::nullopt;
        // The shell expands the two variables, so they show up on the screen only if the launch
        // put them into the process environment. "exec cat" then replaces the shell and waits for
        // input, which keeps the session alive while the test reads it.
        return LaunchSpec("/bin/sh",
                          {"-c",
                           "echo \"id=$CORVANE_EXECUTION_ID\"; echo \"$CORVANE_CONSOLE_TOKEN\"; "
                           "exec cat"},
                          folder, {}, {}, std::nullopt);
    }
};

using corvane::testing::fileText;

class ConsoleLauncherTest : public ::testing::Test {
protected:
    // Builds the manager and then the launcher that needs it. Without tmux the server stays empty,
    // which is how a test gets a manager that can't host a console.
    void makeManager(bool withTmux) {
        std::optional<TmuxServer> server;
        if (withTmux) {
            server.emplace(testing::installedTmux(), folder.configuration.tmuxSocketURL(),
                           folder.configuration.tmuxConfigurationURL(),
                           std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(200)));
            // The configuration file is written before the manager receives the server, so it is
            // in place by the time a launch can start tmux with it.
            server->writeConfiguration();
            // Kept so that TearDown can end the server; it stays empty when the test asked for no
            // tmux.
            tmux = server;
        }
        manager = ProcessManager::create(clock, testing::processShellEnvironment(),
                                         folder.configuration, server);
        launcher.emplace(registry, manager, folder.configuration);
    }

    // Lets go of the manager before ending the tmux server it was given. An error from
    // "kill-server" is swallowed, because a failed clean-up should not fail a test whose checks
    // have passed.
    void TearDown() override {
        manager.reset();
        if (tmux) {
            try {
                tmux->run({"kill-server"});
            } catch (...) {
            }
        }
    }

    // Carries the resume capability alone, on purpose less than withRemoteControl() reports. The
    // difference lets a test see whose capabilities reach the provider.
    ConsoleLaunchOptions options() const {
        return ConsoleLaunchOptions("/usr/libexec/corvane/corvane-hook",
                                    folder.configuration.consoleSocketURL(), "Console",
                                    std::nullopt, ProviderCapabilities::resume());
    }

    // The availability the launcher accepts: installed, with Remote Control among its
    // capabilities.
    static ProviderAvailability withRemoteControl() {
        return ProviderAvailability::installed("/usr/bin/claude", "2.0",
                                               ProviderCapabilities::resume() |
                                                   ProviderCapabilities::remoteControl());
    }

    // Members are built in this order and destroyed in reverse, so the folder outlives the objects
    // that use paths inside it. The registry further down is built from the provider, which
    // therefore has to be declared before it.
    ManagerFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ConsoleProvider> provider = std::make_shared<ConsoleProvider>();
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{provider}, ProviderRegistry::MachinePorts{});
    std::shared_ptr<ProcessManager> manager;
    std::optional<TmuxServer> tmux;
    std::optional<ConsoleLauncher> launcher;
};

using testing::failure;

// Sixty-four hex digits carry 256 bits. Two tokens in a row must differ, which rules out a fixed
// value.
TEST(ConsoleTokenTest, IsSixtyFourLowerCaseHexDigitsAndNewEachTime) {
    const auto first = ConsoleToken::make();
    const auto second = ConsoleToken::make();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

// A refusal has to come before any work on disk, so the console directory must still be missing
// after each case.
TEST_F(ConsoleLauncherTest, RefusesAClaudeCodeThatCannotServeAsConsoleAndMakesNothing) {
    makeManager(false);
    const std::string needs = "Needs Claude Code with Remote Control";
    struct Case {
        std::string name;
        ProviderAvailability availability;
        bool givesSpec;
        CorvaneError error;
    };
    // The last two rows expect the same error by different routes: one lacks the Remote Control
    // capability, the other has it but the provider returns no specification.
    const std::vector<Case> cases{
        {"not installed", ProviderAvailability::notInstalled(), true,
         CorvaneError::providerNotInstalled(ProviderID::claudeCode)},
        {"unusable", ProviderAvailability::unusable("It crashed."), true,
         CorvaneError::providerUnusable(ProviderID::claudeCode, "It crashed.")},
        {"without Remote Control",
         ProviderAvailability::installed("/usr/bin/claude", "1.0", ProviderCapabilities::resume()),
         true, CorvaneError::providerUnusable(ProviderID::claudeCode, needs)},
        {"no console specification", withRemoteControl(), false,
         CorvaneError::providerUnusable(ProviderID::claudeCode, needs)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The rows share one provider, so the flag is set for each of them and not left over from
        // the row before.
        provider->givesSpec = testCase.givesSpec;
        EXPECT_EQ(failure([&] { launcher->launch(options(), testCase.availability); }),
                  testCase.error);
        EXPECT_FALSE(std::filesystem::exists(folder.configuration.consoleDirectory()));
    }
}

// Here the provider passes and the launch fails later, at the manager. By then the console
// directory exists, but nothing may remain under the launch support directory, where a token file
// would be.
TEST_F(ConsoleLauncherTest, WithoutItsOwnTmuxMakesTheFolderButKeepsNoToken) {
    makeManager(false);
    EXPECT_EQ(failure([&] { launcher->launch(options(), withRemoteControl()); }),
              CorvaneError::launchFailed(ProviderID::claudeCode,
                                         "the Claude app's console needs Corvane's own tmux"));
    struct stat status {};
    ASSERT_EQ(::stat(folder.configuration.consoleDirectory().c_str(), &status), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must give
    // access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.configuration.launchSupportDirectory));
    // An ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(provider->asked);
    EXPECT_EQ(provider->asked->capabilities, withRemoteControl().capabilities())
        << "the provider sees the installed capabilities, not the caller's";
}

// Follows one token through the launch: the returned value, the file, the process environment and
// the read back must agree.
TEST_F(ConsoleLauncherTest, StartsTheConsoleWithItsTokenAndReadsTheTokenBack) {
    if (testing::installedTmux().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    makeManager(true);
    const auto launch = launcher->launch(options(), withRemoteControl());
    const auto id = launch.execution.id();
    EXPECT_EQ(launch.execution.role(), ExecutionRole::console);
    EXPECT_EQ(launch.token.size(), 64u);

    const auto tokenFile = manager->consoleTokenFile(id);
    EXPECT_EQ(tokenFile,
              folder.configuration.launchSupportDirectory / id.description() / "console-token");
    EXPECT_EQ(fileText(tokenFile), launch.token);
    struct stat status {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The shell prints some time after launch() returns, so the screen is polled. Searching for
    // both lines as one string also checks that the id and the token belong to the same process.
    EXPECT_TRUE(testing::eventually([&] {
        const auto screen = manager->screen(id);
        return screen &&
               screen->find("id=" + id.description() + "\n" + launch.token) != std::string::npos;
    }));

    EXPECT_EQ(manager->consoleToken(id), launch.token);
    struct Case {
        std::string contents;
        std::optional<std::string> token;
    };
    // Reading trims white space, so a token with a line break after it is still found. A file with
    // nothing but white space gives no token, and neither do bytes that aren't valid UTF-8.
    const std::vector<Case> cases{
        {launch.token + "\n", launch.token},
        {"  \n\t", std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto &testCase : cases) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the next line reads the file.
        std::ofstream(tokenFile, std::ios::binary | std::ios::trunc) << testCase.contents;
        EXPECT_EQ(manager->consoleToken(id), testCase.token);
    }
    std::filesystem::remove(tokenFile);
    EXPECT_EQ(manager->consoleToken(id), std::nullopt);
    EXPECT_EQ(manager->consoleToken(ExecutionID()), std::nullopt) << "an execution not held";

    // A real token is put where an agent's token file would be, so the refusal must come from the
    // execution's role and not from a missing or bad file.
    const ExecutionID agent;
    manager->launch(testing::script(folder.folder, "exec cat"), ProviderID::claudeCode, agent,
                    std::nullopt);
    std::ofstream(manager->consoleTokenFile(agent)) << launch.token;
    EXPECT_EQ(manager->consoleToken(agent), std::nullopt) << "an agent's file is no console token";
    // Both scripts sit in "cat" and would not end by themselves.
    manager->stop(agent, StopMode::kill);
    manager->stop(id, StopMode::kill);
}

} // namespace
} // namespace corvane::core
