/*
 * Feeds SSHCommandRunner made-up ssh results, without starting a process, and checks how exit
 * status, output, error text and the master's state become a result, an error or a report. runOnce
 * builds a runner, a fake and a new budget for a single run and gathers what can be observed
 * afterwards into an Outcome. The tests read the budget as well as the answer, since a run that
 * failed can leave a channel counted as lingering. The last test turns to the base class and shows
 * what RemoteRunning supplies to an implementation that has only the plain run.
 */
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/System/SystemError.h"
#include "Support/FakeCommandRunner.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

using corvane::testing::FakeCommandRunner;

CommandResult answer(int exitCode, const std::string &output, const std::string &error = {}) {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

// After runOnce exactly one of result and error is set. Reports can accompany an error, and usage
// shows the budget once the run is over.
struct Outcome {
    std::optional<RemoteRunResult> result;
    std::optional<std::string> error;
    std::vector<SSHCommandRunner::Unanswered> reports;
    RemoteChannelBudget::Usage usage;
};

// Makes one run and turns a thrown exception into text, so a test can compare failures and answers
// alike. The script function stands for the ssh that carries the script; masterAnswers decides
// whether the separate master check ends with 0 or 255.
Outcome runOnce(const std::string &body, std::function<CommandResult(const Command &)> script,
                bool masterAnswers = true, bool ownConnection = false,
                std::function<bool()> admits = {}) {
    // ssh as the runner sees it: the master check ("-O") answers whether a master is up, the
    // script's own ssh answers what the test says.
    auto local = std::make_shared<FakeCommandRunner>(std::move(script));
    local->on(FakeCommandRunner::withArgument("-O"),
              FakeCommandRunner::answering(corvane::testing::resultOf(masterAnswers ? 0 : 255)));
    // A new budget for each run, so the lingering and held counts of one case cannot leak into the
    // next.
    auto budget = RemoteChannelBudget::make(10, 30s, std::make_shared<ManualClock>());
    Outcome outcome;
    // Guards the reports, so the callback does not depend on which thread calls it.
    std::mutex lock;
    SSHCommandRunner runner(
        SSHTransport{"/usr/bin/ssh", "h", "/tmp", {}}, local, std::move(admits),
        [&](const SSHCommandRunner::Unanswered &unanswered) {
            std::lock_guard guard(lock);
            outcome.reports.push_back(unanswered);
        },
        ownConnection, budget);
    try {
        // The fixed mark lets a test write it into ssh's output by hand. The 20 s and the 1024
        // bytes come back in later assertions, for instance in "no answer within 20 s".
        outcome.result = runner.run(RemoteScript(body, "MARK"), 20s, 1024);
    } catch (const std::exception &error) {
        outcome.error = error.what();
    }
    outcome.usage = budget->usage();
    return outcome;
}

// Exit 255 is ambiguous, since ssh uses it for its own failures and a script may return it too.
// The mark settles whether the script started. After the mark, a master that still answers makes
// 255 the script's own status, while a master that is gone makes it a lost connection. On a
// connection of its own, 255 after the mark counts as lost even though the master check would
// answer.
TEST(SSHRunnerOutcomeTests, SSHsOwnFailuresAreToldFromTheScriptsStatus) {
    // This text on standard error is what separates a refused channel from other failures: the
    // same 255 with nothing on standard error is reported as unreachable.
    const std::string refusal = "mux_client_request_session: session request failed\n";
    // A refused probe still succeeds with status 0, because a refusal proves that the computer
    // answers. The body is trimmed before it is compared, so "\n true \n" is a probe, while
    // "true;" is an ordinary script and ends as refused. Without a mark even status 0 is an error,
    // as the script never began.
    const struct {
        std::string name;
        std::string body;
        CommandResult ssh;
        bool masterAnswers;
        bool ownConnection;
        // When set, the run must answer with this status and the error field is not compared; when
        // empty, the run must fail with exactly that error.
        std::optional<int> status;
        std::string error;
        std::optional<std::string> reported;
        // Channels the budget still counts after the run has ended. Both refusals leave one
        // behind; the other cases leave none.
        int lingering;
    } cases[] = {
        {"no mark, status 0", "echo", answer(0, "banner\n"), true, false, std::nullopt,
         "unreadable: the script did not start (exit 0)", std::nullopt, 0},
        {"no mark, status 2", "echo", answer(2, "", "first\n  sh: nope  \n\n"), true, false,
         std::nullopt, "unreadable: the script did not start (exit 2): sh: nope", std::nullopt, 0},
        {"refused probe", "\n true \n", answer(255, "", refusal), true, false, 0, "", std::nullopt,
         1},
        {"refused script", "true;", answer(255, "", refusal), true, false, std::nullopt,
         "refused: the computer refused another channel: every one it allows is in use",
         std::nullopt, 1},
        {"ssh failed silently", "echo", answer(255, ""), true, false, std::nullopt,
         "unreachable: ssh exited 255", "ssh exited 255", 0},
        {"lost after the mark, master still up", "echo", answer(255, "MARK\npart"), true, false,
         255, "", std::nullopt, 0},
        {"lost after the mark, master gone", "echo", answer(255, "MARK\npart"), false, false,
         std::nullopt, "unreachable: the connection ended", "the connection ended", 0},
        {"own connection lost after the mark", "echo",
         answer(255, "MARK\npart", "Connection reset\n"), true, true, std::nullopt,
         "unreachable: Connection reset", "Connection reset", 0},
        {"the script's own status", "exit 7", answer(7, "noise\nMARK\nout"), true, false, 7, "",
         std::nullopt, 0},
    };
    for (const auto &c : cases) {
        const auto outcome = runOnce(
            c.body, [&](const Command &) { return c.ssh; }, c.masterAnswers, c.ownConnection);
        if (c.status) {
            ASSERT_TRUE(outcome.result) << c.name << ": " << outcome.error.value_or("");
            EXPECT_EQ(outcome.result->exitStatus, *c.status) << c.name;
        } else {
            // Compares the optional itself, so a run that answered where an error was expected
            // fails here too.
            EXPECT_EQ(outcome.error, c.error) << c.name;
        }
        if (c.reported) {
            ASSERT_EQ(outcome.reports.size(), 1u) << c.name;
            EXPECT_EQ(outcome.reports[0].reason, *c.reported) << c.name;
        } else {
            EXPECT_TRUE(outcome.reports.empty()) << c.name;
        }
        EXPECT_EQ(outcome.usage.lingering, c.lingering) << c.name;
        // Every path gives its lease back.
        EXPECT_TRUE(outcome.usage.held.empty()) << c.name;
    }
}

TEST(SSHRunnerOutcomeTests, TimeOutsSpawnFailuresAndCancellations) {
    // A time-out and a cancellation reach the runner as the same error with code 0 and differ only
    // in their text, so that text decides what the caller is told.
    const auto timedOut = [](const Command &command) -> CommandResult {
        throw SystemError("run", command.executable, 0, std::string("timed out"));
    };
    auto outcome = runOnce("sleep 100", timedOut);
    EXPECT_EQ(outcome.error, "timed out: no answer within 20 s");
    ASSERT_EQ(outcome.reports.size(), 1u);
    // The second value is wasProbe, false here because "sleep 100" is not the probe script.
    EXPECT_EQ(outcome.reports[0], (SSHCommandRunner::Unanswered{"no answer within 20 s", false}));
    // The run was given up without an end from the other side, so its channel stays counted. The
    // failed spawn below leaves 0, as no ssh ever ran.
    EXPECT_EQ(outcome.usage.lingering, 1);

    // A probe that times out, or a script after which the machine admits nothing, is lost.
    EXPECT_EQ(runOnce("true", timedOut).error, "unreachable: no answer within 20 s");
    int asked = 0;
    // The first question, before the run, is answered yes and the second, after the time-out, no.
    // That second answer turns "timed out" into "unreachable" for a script that is not a probe.
    EXPECT_EQ(runOnce("sleep 100", timedOut, true, false, [&] { return ++asked == 1; }).error,
              "unreachable: no answer within 20 s");

    outcome = runOnce("echo", [](const Command &command) -> CommandResult {
        throw SystemError("spawn", command.executable, ENOENT);
    });
    ASSERT_TRUE(outcome.error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is left open because it is the system's wording for ENOENT.
    EXPECT_EQ(outcome.error->rfind("unreachable: ssh could not be started: ", 0), 0u)
        << *outcome.error;
    EXPECT_EQ(outcome.usage.lingering, 0);

    outcome = runOnce("echo", [](const Command &command) -> CommandResult {
        throw SystemError("run", command.executable, 0, std::string("cancelled"));
    });
    EXPECT_EQ(outcome.error, "cancelled");
    // A cancellation says nothing about whether the computer can be reached, so nothing is
    // reported, though the channel still lingers.
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_EQ(outcome.usage.lingering, 1);
}

TEST(SSHRunnerOutcomeTests, RunsAreSentAsOneShellOverTheMasterWithTheirLimits) {
    // Holds the ssh command that carries the script. The master check is answered by a rule of its
    // own and does not overwrite it.
    Command sent;
    auto outcome = runOnce("echo", [&](const Command &command) {
        sent = command;
        return answer(0, "MARK\n");
    });
    // The remote command line is fixed and the script travels on standard input, so its text needs
    // no quoting for the login shell.
    EXPECT_EQ(sent.arguments.back(), "exec /bin/sh -s");
    // Keeps this ssh from becoming a master itself when none is there.
    EXPECT_EQ(sent.arguments[1], "ControlMaster=no");
    // The local limit lies above the caller's 1024 bytes because ssh's output also carries the
    // login's noise and the mark ahead of the answer.
    EXPECT_EQ(sent.outputLimit, 1024 + SSHCommandRunner::outputHeadroom);
    EXPECT_EQ(sent.timeout, 20s);
    EXPECT_EQ(sent.standardInput, RemoteScript("echo", "MARK").data());
    EXPECT_TRUE(sent.inheritsEnvironment);

    // The last line that is not blank, trimmed: the line after "b" holds only spaces and the UTF-8
    // line separator U+2028 and is passed over, and the tab and carriage return behind "b" are
    // dropped. Text with blank lines only gives nothing.
    EXPECT_EQ(SSHCommandRunner::lastLine("a\n  b \t\r\n\xE2\x80\xA8  \n"), "b");
    EXPECT_EQ(SSHCommandRunner::lastLine(" \n\t"), std::nullopt);
}

// A runner that implements only the plain run.
class PlainRunner final : public RemoteRunning {
public:
    // Counts calls of the plain run. The using declaration that follows keeps the base's other
    // overloads visible, which the override would otherwise hide.
    int runs = 0;
    using RemoteRunning::run;
    RemoteRunResult run(const RemoteScript &, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        ++runs;
        return {};
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }
};

TEST(SSHRunnerOutcomeTests, ARunnerWithOnlyThePlainRunServesEveryCaller) {
    auto runner = std::make_shared<PlainRunner>();
    auto pace = std::make_shared<OutputPace>(100.0, 0);
    // Calling through the base type reaches the overloads that take one pace or two. Both must end
    // in the plain run, hence the count of 2.
    RemoteRunning &port = *runner;
    port.run(RemoteScript("true", "M"), 1s, 10, pace);
    port.run(RemoteScript("true", "M"), 1s, 10, pace, pace);
    EXPECT_EQ(runner->runs, 2);
    // By default leasing hands back the same object for a channel kind, and there is no budget to
    // ask about.
    EXPECT_EQ(port.leasing(RemoteChannelKind::file), runner);
    EXPECT_EQ(port.channelBudget(), nullptr);
}

} // namespace
} // namespace corvane::core
