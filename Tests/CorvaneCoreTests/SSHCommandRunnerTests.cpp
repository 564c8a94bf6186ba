/*
 * Sends scripts and commands through a real ssh client to a server the test starts, and checks the
 * status, output and truncation that come back. The runner uses a master connection but never
 * opens one, so a test that expects an answer calls startMaster first and endMaster last. The last
 * test needs no server: it puts a fake local runner underneath and counts what would have been
 * started.
 */
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHChannel.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "Support/FakeCommandRunner.h"
#include "Support/ManualClock.h"
#include "Support/SSHServerFixture.h"
#include "TestText.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using corvane::testing::text;

using namespace std::chrono_literals;
using testing::SSHServer;

std::shared_ptr<CommandRunning> localRunner() {
    return std::make_shared<SystemCommandRunner>(200ms);
}

// A master started the way a connection starts it.
void startMaster(const SSHServer &server) {
    // ASSERT_EQ can only stand in a function that returns void. A failure ends this helper and is
    // recorded, while the calling test runs on.
    const auto local = localRunner();
    ASSERT_EQ(MachineConnection::startMaster(server.transport(), *local, 30s).kind,
              MachineConnection::MasterStart::Kind::up);
}

// Runs the transport's own exit arguments through a local runner. The result is not looked at, so
// a non-zero status here does not fail the test.
void endMaster(const SSHServer &server) {
    const auto transport = server.transport();
    Command exit;
    exit.executable = transport.executable;
    exit.arguments = transport.exitArguments();
    exit.inheritsEnvironment = true;
    exit.timeout = 5s;
    localRunner()->run(exit);
}

TEST(SSHCommandRunnerTests, RunsScriptsOverTheMasterAndTellsTheirAnswerFromTheLoginsNoise) {
    CORVANE_START_SSH_SERVER(server);
    startMaster(*server);
    SSHCommandRunner runner(server->transport(), localRunner());

    // Each of these quotes, the dollar sign, the backticks and the backslash would be changed or
    // acted on by a shell if the quoting let it through, so getting the same text back proves that
    // singleQuoted covers them.
    const std::string awkward = "it's \"quoted\" $HOME `x` \\ !";
    // Writes to both streams and ends with 3: the output must hold the printf line alone, without
    // what went to standard error, and 3 cannot be mistaken for the 255 that ssh uses for its own
    // failures.
    const RemoteScript script("printf '%s\\n' " + RemoteQuoting::singleQuoted(awkward) +
                                  "\necho \"$0\" >&2\nexit 3",
                              RemoteToken::make("CORVANE_"));
    const auto result = runner.run(script, 20s, 1 << 20);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(text(result.output), awkward + "\n");
    EXPECT_FALSE(result.isTruncated);

    // The answer is cut to the limit: exactly the limit is whole, one byte more is cut.
    const RemoteScript tenBytes("printf 0123456789", RemoteToken::make("CORVANE_"));
    EXPECT_FALSE(runner.run(tenBytes, 20s, 10).isTruncated);
    const auto cut = runner.run(tenBytes, 20s, 9);
    EXPECT_TRUE(cut.isTruncated);
    EXPECT_EQ(text(cut.output), "012345678");
    endMaster(*server);
}

TEST(SSHCommandRunnerTests, RunsCommandsWithOnlyExportableNamesAndRefusesStandardInput) {
    CORVANE_START_SSH_SERVER(server);
    startMaster(*server);
    SSHCommandRunner runner(server->transport(), localRunner());

    Command command;
    command.executable = "/bin/sh";
    command.arguments = {"-c", "printf '%s|%s|%s' \"$PATH\" \"$KEEP\" \"$(pwd)\""};
    // A shell cannot export 1ABC, which starts with a digit, or A-B, which holds a hyphen. The
    // command must still run and end with 0, and the space and quote in KEEP must arrive
    // unchanged.
    command.environment = {
        {"PATH", "/usr/bin:/bin"}, {"KEEP", "a b'c"}, {"1ABC", "x"}, {"A-B", "y"}};
    command.workingDirectory = "/tmp";
    command.timeout = 20s;
    const auto result = runner.run(command);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.outputText(), "/usr/bin:/bin|a b'c|/tmp");

    // The command that just succeeded is used again with input as the only difference, so the
    // refusal can come from nothing else.
    command.standardInput = bytes::fromText("x");
    try {
        runner.run(command);
        FAIL() << "a command with input ran";
    } catch (const RemoteError &error) {
        EXPECT_EQ(error.description(),
                  "refused: a command's standard input is not sent to a computer");
    }
    endMaster(*server);
}

TEST(SSHCommandRunnerTests, WithoutAMasterAChannelNeverConnectsByItself) {
    CORVANE_START_SSH_SERVER(server);
    // Declared before the runner because the callback holds a reference to it.
    std::vector<SSHCommandRunner::Unanswered> reports;
    SSHCommandRunner runner(
        server->transport(), localRunner(), {},
        [&](const SSHCommandRunner::Unanswered &unanswered) { reports.push_back(unanswered); });
    try {
        // A script whose whole body is "true" counts as a probe, which is why the report below has
        // wasProbe set.
        runner.run(RemoteScript("true", RemoteToken::make("CORVANE_")), 20s, 1024);
        FAIL() << "a run without a master answered";
    } catch (const RemoteError &error) {
        EXPECT_EQ(error.kind(), RemoteError::Kind::unreachable);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].wasProbe);
}

TEST(SSHCommandRunnerTests, AMachineThatDoesNotAdmitWorkRunsNothing) {
    const auto local = std::make_shared<corvane::testing::FakeCommandRunner>(
        corvane::testing::FakeCommandRunner::answering({}));
    auto budget = RemoteChannelBudget::make(10, 30s, std::make_shared<ManualClock>());
    // The function returning false is the admission check. Both run and open must ask it before
    // they touch the local runner, and a refusal must leave no channel in use in the budget.
    SSHCommandRunner runner(
        SSHTransport{"/usr/bin/ssh", "host", "/tmp", {}}, local, [] { return false; }, {}, false,
        budget);
    EXPECT_THROW(runner.run(RemoteScript("true", "M"), 1s, 10), RemoteError);
    EXPECT_THROW(runner.open(RemoteScript("true", "M")), RemoteError);
    EXPECT_EQ(local->runs(), 0u);
    EXPECT_EQ(budget->usage().inUse(), 0);
}

} // namespace
} // namespace corvane::core
