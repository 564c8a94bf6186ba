/*
 * These tests cover how LaunchGuard stops a process on another computer, and the shell script it
 * sends to do so. A stop first proves that the pid still belongs to the process seen earlier, by
 * start ticks or else by start time, then sends one hang-up script and repeats a check-only script
 * until the process is gone or the grace ends. The first fixture answers those scripts with
 * prepared words. The last one runs the real script with /bin/sh against a forked child, so it
 * needs /proc.
 */
#include "LaunchGuardTestSupport.h"
#include "SessionLauncherTestSupport.h"

#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/Eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::core::testing {
namespace {

using Answer = ExternalStopScript::Answer;

// SetUp leaves everything in a state where a stop passes its proof, so each test breaks one
// condition at a time.
class LaunchGuardStopTest : public ::testing::Test {
protected:
    const MachineID there = *MachineID::fromRawValue("ba7816bf8f01");
    const Date seenStart = date::fromSecondsSince1970(1'796'288'707); // Thu Dec 3 09:05:07 2026

    void SetUp() override {
        ProviderRegistry::MachinePorts ports;
        ports.processInspector = inspector;
        // Counts the refreshes, so a test can tell a stop declined before the computer was
        // contacted from one declined afterwards.
        ports.link = ProviderRegistry::MachineLink{[this] {
                                                       ++refreshes;
                                                       if (refreshFailure)
                                                           std::rethrow_exception(refreshFailure);
                                                   },
                                                   remote};
        registry->add({there, ProviderID::claudeCode}, claude, ports);
        inspector->ticks[500] = 123456;
    }
    // No session index is passed, as a stop works from a process reference and not from a session.
    LaunchGuard guard() const {
        return LaunchGuard(registry, clock, std::chrono::seconds(5), nullptr, waits);
    }
    // The defaults agree with the ticks that SetUp gives pid 500, so a plain stop() gets as far as
    // the script.
    bool stop(std::optional<std::uint64_t> ticks = 123456, std::int32_t pid = 500) {
        return guard().stop(ProcessRef::remote(there, pid), seenStart, ticks);
    }
    // Queues successful runs; the false in each reply means that the run did not fail.
    void replies(std::vector<std::string> outputs) {
        for (auto &output : outputs)
            remote->replies.push_back({std::move(output), false});
    }

    // Stays at one moment throughout. The grace after a hang-up is measured on waits instead.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{});
    std::shared_ptr<SteppingClock> waits = std::make_shared<SteppingClock>();
    std::shared_ptr<FakeInspector> inspector = std::make_shared<FakeInspector>();
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    std::exception_ptr refreshFailure;
    int refreshes = 0;
    std::shared_ptr<ScriptedProvider> claude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{}, ProviderRegistry::MachinePorts{});
};

TEST_F(LaunchGuardStopTest, DeclinesBeforeAnyScriptUnlessTheProcessIsProved) {
    // This computer's processes are the process manager's to stop.
    EXPECT_FALSE(guard().stop(ProcessRef::local(getpid()), seenStart, std::nullopt));
    // A computer without a registered provider is declined too, and neither this nor the local
    // process causes a refresh.
    EXPECT_FALSE(guard().stop(ProcessRef::remote(*MachineID::fromRawValue("ffffffffffff"), 500),
                              seenStart, 123456));
    EXPECT_EQ(refreshes, 0);

    refreshFailure = std::make_exception_ptr(RemoteError::notConnected());
    EXPECT_FALSE(stop());
    refreshFailure = nullptr;

    inspector->answering = false;
    EXPECT_FALSE(stop());
    inspector->answering = true;

    // The Codex service is not stopped even when its ticks agree.
    inspector->argumentLists[500] = {"codex", "app-server"};
    EXPECT_FALSE(stop());
    inspector->argumentLists.clear();

    // The computer gives ticks: the caller must have the same ones.
    EXPECT_FALSE(stop(std::nullopt));
    // One tick of difference is enough to decline; ticks get no tolerance.
    EXPECT_FALSE(stop(123457));
    // The computer gives no ticks: the caller must have none, and a start within 2 s.
    inspector->ticks.clear();
    // 2.1 s lies just outside the tolerance of 2 s.
    inspector->starts[500] = seenStart + std::chrono::milliseconds(2100);
    EXPECT_FALSE(stop(std::nullopt));
    inspector->starts[500] = seenStart;
    // The start now agrees exactly, but the caller has ticks that the computer cannot confirm.
    EXPECT_FALSE(stop(123456));
    inspector->starts.clear();
    // With neither ticks nor a start from the computer there is nothing to compare.
    EXPECT_FALSE(stop(std::nullopt));
    // Covers all the refusals above: none of them sent a script.
    EXPECT_TRUE(remote->ran.empty());
}

TEST_F(LaunchGuardStopTest, TheTextProofCarriesTheComputersOwnReadingInUTC) {
    inspector->ticks.clear();
    // Exactly 2 s early is still accepted.
    inspector->starts[500] = seenStart - std::chrono::milliseconds(2000);
    replies({"gone\n"});
    EXPECT_TRUE(stop(std::nullopt));
    ASSERT_EQ(remote->ran.size(), 1u);
    // The script compares with 09:05:05, which the computer gave, and not with the caller's
    // 09:05:07. The script's own comparison is exact, so the caller's text would not match there.
    EXPECT_NE(remote->ran[0].body.find("[ \"$*\" = 'Thu Dec 3 09:05:05 2026' ]"),
              std::string::npos);
}

TEST_F(LaunchGuardStopTest, AnswersOfTheHangUpAndTheWatch) {
    struct Case {
        const char *name;
        std::vector<std::string> outputs;
        bool stopped;
        // Runs until the answer: the hang-up, then the checks.
        std::optional<std::size_t> runs;
    };
    // The same word can mean different things by its place. "another" as the first answer means
    // that the proved process was not found and nothing was stopped; after "sent" it means that
    // the signalled process has ended and its pid was reused, which counts as stopped. In the last
    // case 5 / 0.3 is about 16.7, so 17 checks and the hang-up make 18 runs.
    const std::vector<Case> cases{
        {"already gone", {"gone"}, true, 1},
        {"refused", {"refused"}, false, 1},
        {"another took the pid", {"another"}, false, 1},
        {"unknown start", {"unknown"}, false, 1},
        {"hung up, then gone", {"sent", "still", "gone"}, true, 3},
        {"hung up, then the pid is another's", {"sent", "another"}, true, 2},
        // 5 s of grace at 0.3 s a check.
        {"hung up, still there at the deadline", {"sent", "still"}, false, 18},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // A case may end before using up its replies, so both lists are emptied for the next one.
        remote->replies.clear();
        remote->ran.clear();
        replies(test.outputs);
        EXPECT_EQ(stop(), test.stopped);
        if (test.runs) {
            EXPECT_EQ(remote->ran.size(), *test.runs);
        }
        // Stops the test here if nothing ran, because the next line reads the first run.
        ASSERT_FALSE(remote->ran.empty());
        EXPECT_NE(remote->ran[0].body.find("kill -s HUP"), std::string::npos);
        // The signal goes out once; the later runs only look.
        for (std::size_t index = 1; index < remote->ran.size(); ++index)
            EXPECT_EQ(remote->ran[index].body.find("kill -s HUP"), std::string::npos);
    }

    // A failed check does not end the watch.
    remote->replies.clear();
    remote->ran.clear();
    // The failed run in the middle is one of the three, and the watch goes on to read "gone" from
    // the next.
    remote->replies = {{"sent", false}, {"", true}, {"gone", false}};
    EXPECT_TRUE(stop());
    EXPECT_EQ(remote->ran.size(), 3u);
    // A failed hang-up run stops at once.
    remote->replies = {{"", true}};
    remote->ran.clear();
    EXPECT_FALSE(stop());
    EXPECT_EQ(remote->ran.size(), 1u);
}

// Without a clock of its own the watch after a stop measures on the monotonic clock: a stepped
// system clock would otherwise stretch or cut its deadline.
TEST_F(LaunchGuardStopTest, WithoutAClockTheWatchRunsOnTheMonotonicClock) {
    const LaunchGuard own(registry, clock, std::chrono::seconds(5), nullptr);
    // The pointer form of dynamic_cast gives null for any other clock type instead of throwing.
    EXPECT_NE(dynamic_cast<const MonotonicClock *>(&own.waits()), nullptr);
    // Reading steady_clock before and after brackets the guard's reading, which can only fall
    // between them if both count from the same epoch.
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    const auto read = own.waits().now().time_since_epoch();
    const auto after = std::chrono::steady_clock::now().time_since_epoch();
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

// Whitespace around the word is ignored, but case matters and two words together are unreadable.
// That keeps stray output from being taken for a result.
TEST(ExternalStopScript, ReadsOnlyOneKnownWord) {
    struct Case {
        std::string output;
        Answer answer;
    };
    const std::vector<Case> cases{
        {"sent", Answer::sent},
        {"  gone \n\n", Answer::gone},
        {"\tstill\r\n", Answer::still},
        {"another\n", Answer::another},
        {"refused", Answer::refused},
        {"unknown", Answer::unreadable},
        {"Gone", Answer::unreadable},
        {"", Answer::unreadable},
        {"gone\nsent", Answer::unreadable},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.output);
        EXPECT_EQ(ExternalStopScript::answer(Bytes(test.output.begin(), test.output.end())),
                  test.answer);
    }
}

TEST(ExternalStopScript, StartTextIsFixedEnglishInUTCWhateverTheLocale) {
    const char *oldZone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedZone = oldZone ? oldZone : "";
    // Tokyo is nine hours ahead of UTC, so a text made in local time would say 18:05:07 in the
    // first case and fail.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    struct Case {
        double seconds;
        const char *text;
    };
    // The day has no padding, as in "Dec 3". A fraction is cut off and not rounded: with .9 the
    // third case stays at 23:59:59 on 29 February and does not move into March.
    const std::vector<Case> cases{
        {1'796'288'707, "Thu Dec 3 09:05:07 2026"},
        {0, "Thu Jan 1 00:00:00 1970"},
        {1'709'251'199.9, "Thu Feb 29 23:59:59 2024"},
        {1'750'000'000, "Sun Jun 15 15:06:40 2025"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(ExternalStopScript::startText(date::fromSecondsSince1970(test.seconds)),
                  test.text);
    // An unset TZ and an empty one are different settings, so the variable is removed if it was
    // not there before. The zone is process-wide and would otherwise leak into later tests.
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ExternalStopScript, AQuoteInTheProofStaysOneWord) {
    // Inside single quotes the shell has no escape, so each quote becomes '\'': close the string,
    // add an escaped quote, open it again. Without this the text after the quote would be read as
    // shell code.
    const auto script =
        ExternalStopScript::script(42, ExternalStopScript::StartText{"it's"}, "/pro'c", false);
    EXPECT_NE(script.body.find("[ \"$*\" = 'it'\\''s' ]"), std::string::npos);
    EXPECT_NE(script.body.find("cv_proc='/pro'\\''c'\n"), std::string::npos);
    // The body must start with the pid and end with the answer "echo still", with nothing before
    // or after.
    EXPECT_EQ(script.body.substr(0, 9), "cv_p=42\nc");
    EXPECT_EQ(script.body.substr(script.body.size() - 10), "echo still");
    EXPECT_EQ(script.startMark.rfind("CORVANE_", 0), 0u);
    // The prefix CORVANE_ has 8 characters and 32 more follow it.
    EXPECT_EQ(script.startMark.size(), 8u + 32u);
}

// The script run by this computer's /bin/sh against a real child process.
class StopScriptOnThisComputer : public ::testing::Test {
protected:
    // Replaces a forked child with a sleep of 60 s, long enough to outlast the test, and waits up
    // to 2 s for the new program to show in /proc.
    void SetUp() override {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A test run under nohup must not pass on its ignored hang-up.
            signal(SIGHUP, SIG_DFL);
            execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit ends the child without running the exit handlers
            // and buffers it copied from the test process.
            _exit(127);
        }
        // Wait until the child runs the program, so that its start is its own.
        corvane::testing::eventually([&] { return startTicks() != 0; },
                                     std::chrono::seconds(2), std::chrono::milliseconds(1));
    }
    // The check for child > 0 matters because kill with -1 would signal every process the user may
    // signal. After the child is reaped its pid can be given to another process, so it is not
    // signalled again.
    void TearDown() override {
        if (child > 0 && !reaped) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // Gives 0 while the child's stat line cannot be read or does not yet name the sleep program,
    // which makes it usable as the condition SetUp waits for.
    std::uint64_t startTicks() const {
        FILE *stat = std::fopen(("/proc/" + std::to_string(child) + "/stat").c_str(), "r");
        if (!stat)
            return 0;
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        if (!read)
            return 0;
        std::string text(line);
        // Between fork and exec the child still carries the test program's name.
        if (text.find("(sleep)") == std::string::npos)
            return 0;
        // The name in parentheses may itself contain spaces or brackets, so counting starts after
        // the last ") ", where field 3 begins.
        std::size_t at = text.rfind(") ") + 2;
        // Skips 19 spaces to go from field 3 to field 22, the start time in clock ticks.
        for (int field = 3; field < 22; ++field)
            at = text.find(' ', at) + 1;
        return std::stoull(text.substr(at));
    }

    // Returns what the script printed after its start mark, so anything printed earlier does not
    // count. With signal false the script only checks.
    std::string run(const ExternalStopScript::Proof &proof, bool signal) const {
        const auto script = ExternalStopScript::script(child, proof, "/proc", signal);
        // The test's own pid in the name keeps test processes running side by side from sharing a
        // file.
        const std::string file = ::testing::TempDir() + "stop-script-" + std::to_string(getpid());
        {
            // The inner block closes the stream, so the whole script is on disk before the shell
            // reads it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << script.text();
        }
        std::string output;
        FILE *pipe = popen(("/bin/sh " + file).c_str(), "r");
        char chunk[256];
        while (std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, count);
        pclose(pipe);
        std::remove(file.c_str());
        const auto after =
            RemoteScript::output(Bytes(output.begin(), output.end()), script.startMark);
        return after ? std::string(after->begin(), after->end()) : "no start mark";
    }

    // With WNOHANG, waitpid returns 0 as long as the child has not ended.
    bool isRunning() const { return waitpid(child, nullptr, WNOHANG) == 0; }

    pid_t child = -1;
    // Set once the test has collected the child itself, so that TearDown leaves the pid alone.
    bool reaped = false;
};

TEST_F(StopScriptOnThisComputer, SignalsOnlyTheProcessWithTheProvedStart) {
    const std::uint64_t ticks = startTicks();
    // 0 is the failure value of startTicks and would make the proofs below meaningless.
    ASSERT_NE(ticks, 0u);

    // Another start: the pid is taken to be another process, and nothing is signalled.
    EXPECT_EQ(run(ExternalStopScript::StartTicks{ticks + 1}, true), "another\n");
    EXPECT_EQ(run(ExternalStopScript::StartText{"Thu Jan 1 00:00:00 1970"}, true), "another\n");
    EXPECT_TRUE(isRunning());

    EXPECT_EQ(run(ExternalStopScript::StartTicks{ticks}, false), "still\n");
    SystemProcessInspector inspector;
    // Checks the whole path of the text proof: the inspector's reading, formatted by startText,
    // must equal what the script makes of the same process.
    const auto started = inspector.startTime(child);
    ASSERT_TRUE(started);
    EXPECT_EQ(run(ExternalStopScript::StartText{ExternalStopScript::startText(*started)}, false),
              "still\n");
    EXPECT_TRUE(isRunning());

    EXPECT_EQ(run(ExternalStopScript::StartTicks{ticks}, true), "sent\n");
    int status = 0;
    // A killed child stays as a zombie with its pid and /proc entry until it is waited for.
    // Collecting it here removes both, which the "gone" runs below depend on.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaped = true;
    ASSERT_TRUE(WIFSIGNALED(status));
    // Shows that the script's hang-up ended the child, and not some other signal.
    EXPECT_EQ(WTERMSIG(status), SIGHUP);

    EXPECT_EQ(run(ExternalStopScript::StartTicks{ticks}, true), "gone\n");
    // The same wrong start that gave "another" above now gives "gone", so a missing process is
    // noticed before its start is compared.
    EXPECT_EQ(run(ExternalStopScript::StartText{"Thu Jan 1 00:00:00 1970"}, true), "gone\n");
}

} // namespace
} // namespace corvane::core::testing
