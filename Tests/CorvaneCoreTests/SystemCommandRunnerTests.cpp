/*
 * Runs small shell scripts as real child processes and checks what the runner reports of them and
 * what it leaves behind. Most tests build a Command with shell(), change a field or two, and pass
 * it to run() or, where a throw is expected, to failureOf(). Tests of stopping have the script
 * write the pid of a background sleep to a file; they read it with awaitFile() and then poll with
 * stopsRunning(), so a signal that reached just the shell would show. The runner's constructor
 * takes the grace for draining output and, in one test, a stop token. Tests near the end compare
 * the process's children and descriptors, state that the whole test program shares.
 */
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemError.h"
#include "ProcessLiveness.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using corvane::testing::TemporaryFolder;

using corvane::testing::bytesOf;
using corvane::testing::fileText;
using corvane::testing::text;

// The environment is inherited so that the script finds tools such as head, seq and sleep through
// PATH. The 30 second limit turns a hang into a thrown time-out; tests about time-outs replace it
// with a much shorter one.
Command shell(const std::string &script) {
    Command command;
    command.executable = "/bin/sh";
    command.arguments = {"-c", script};
    command.inheritsEnvironment = true;
    command.timeout = 30s;
    return command;
}

// Runs the command and answers the error it throws.
SystemError failureOf(SystemCommandRunner &runner, const Command &command,
                      std::stop_token stop = {}) {
    try {
        runner.run(command, stop);
    } catch (const SystemError &error) {
        return error;
    }
    // ADD_FAILURE records the failure without leaving the function, which a fatal ASSERT could not
    // do here because the function returns a value. The placeholder error below lets the caller's
    // comparisons go on and fail in their turn.
    ADD_FAILURE() << "the run did not fail";
    return SystemError("none", std::nullopt, 0);
}

// Waits, up to a generous deadline, for a file that a child writes.
std::string awaitFile(const std::filesystem::path &path) {
    std::string contents;
    if (corvane::testing::eventually(
            [&] {
                contents = fileText(path);
                // The closing newline marks the write as complete. Without this check a pid such
                // as 12345 could be read as 123 while the child is still writing, and the test
                // would then watch the wrong process.
                return !contents.empty() && contents.back() == '\n';
            },
            10s))
        return contents;
    ADD_FAILURE() << path << " was never written";
    return {};
}

// The pid usually belongs to a grandchild, which this process cannot wait for, so its end is found
// by polling. The sleeps under test last 60 seconds against 10 of polling, so one that ends by
// itself cannot pass for one that was stopped.
bool stopsRunning(pid_t pid) {
    return corvane::testing::eventually([&] { return !corvane::testing::isRunning(pid); }, 10s);
}

// Looks without reaping anything: a zombie counts as a child.
bool hasChildren() {
    // WNOHANG makes waitid succeed at once even when a child is still running, and WNOWAIT leaves
    // an exited one in place. The call fails with ECHILD when no child is left, so a result of 0
    // means that at least one exists. P_ALL covers every child of this process, whichever runner
    // started it.
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::set<std::string> openDescriptors() {
    std::set<std::string> names;
    // The iterator's own descriptor on the folder appears in the listing. Two listings stay
    // comparable because the kernel gives out the lowest free number, which is the same both times
    // if nothing was left open in between.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(SystemCommandRunnerTest, AnswersTheExitCodeAndBothStreams) {
    SystemCommandRunner runner(500ms);
    struct Case {
        std::string script;
        std::int32_t exitCode;
        std::string output;
        std::string errors;
    };
    // A death by signal is expected as 128 plus the signal number, as shells report it: SIGKILL is
    // 9, giving 137, and SIGTERM is 15, giving 143.
    const Case cases[] = {
        {"printf out; printf err >&2", 0, "out", "err"},
        {"echo partial; exit 3", 3, "partial\n", ""},
        {"kill -KILL $$", 137, "", ""},
        {"kill -TERM $$", 143, "", ""},
    };
    for (const auto &c : cases) {
        auto result = runner.run(shell(c.script));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(text(result.standardOutput), c.output) << c.script;
        EXPECT_EQ(text(result.standardError), c.errors) << c.script;
        EXPECT_FALSE(result.isTruncated) << c.script;
        EXPECT_TRUE(result.cpuTime.has_value()) << c.script;
    }
}

TEST(SystemCommandRunnerTest, CapsEachStreamAtTheOutputLimit) {
    SystemCommandRunner runner(500ms);
    struct Case {
        std::string script;
        std::int64_t limit;
        std::size_t outputKept;
        std::size_t errorsKept;
        bool truncated;
    };
    // The limit counts for each stream by itself: 1000 bytes on both make 2000 in all and still
    // nothing is cut. Exactly 1000 bytes is not truncation, the 1001st is, and one stream over its
    // limit is enough to set the flag. A limit of 0 keeps nothing, yet reports truncation only if
    // something was written.
    const Case cases[] = {
        {"head -c 1000 /dev/zero", 1000, 1000, 0, false},
        {"head -c 1001 /dev/zero", 1000, 1000, 0, true},
        {"head -c 1000 /dev/zero; head -c 1000 /dev/zero >&2", 1000, 1000, 1000, false},
        {"head -c 10 /dev/zero; head -c 1001 /dev/zero >&2", 1000, 10, 1000, true},
        {"printf x", 0, 0, 0, true},
        {"true", 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        auto command = shell(c.script);
        command.outputLimit = c.limit;
        auto result = runner.run(command);
        EXPECT_EQ(result.exitCode, 0) << c.script;
        EXPECT_EQ(result.standardOutput.size(), c.outputKept) << c.script;
        EXPECT_EQ(result.standardError.size(), c.errorsKept) << c.script;
        EXPECT_EQ(result.isTruncated, c.truncated) << c.script;
    }
}

TEST(SystemCommandRunnerTest, KeepsTheHeadOfOutputFarBeyondTheCapAndLetsTheChildFinish) {
    SystemCommandRunner runner(500ms);
    // 64 MiB of counted lines against a 1 MiB cap: the rest is drained, so the child never
    // blocks on a full pipe.
    auto command = shell("seq 1 10000000");
    command.outputLimit = 1 << 20;
    auto result = runner.run(command);
    // An exit code of 0 shows that the pipe stayed open past the cap. Had the runner closed it
    // there, seq would have met a broken pipe and not finished normally.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.isTruncated);
    ASSERT_EQ(result.standardOutput.size(), 1u << 20);
    EXPECT_EQ(text(result.standardOutput).substr(0, 8), "1\n2\n3\n4\n");
}

TEST(SystemCommandRunnerTest, FeedsStandardInput) {
    SystemCommandRunner runner(500ms);

    auto echo = shell("cat");
    echo.standardInput = bytesOf("hello\n");
    EXPECT_EQ(text(runner.run(echo).standardOutput), "hello\n");

    // More than any pipe holds, written while the output is read back.
    std::string large;
    // The lines add up to 1,288,890 bytes, about twenty times the usual 64 KiB of a Linux pipe.
    for (int line = 0; line < 200000; ++line)
        large += std::to_string(line) + "\n";
    // Input and output have to move at the same time. If all the input were written first, cat
    // would block on its full output pipe, stop reading, and leave both sides waiting until the
    // time-out.
    echo.standardInput = bytesOf(large);
    EXPECT_EQ(text(runner.run(echo).standardOutput), large);

    // Present but empty: end of file at once.
    echo.standardInput = Bytes{};
    auto empty = runner.run(echo);
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.standardOutput.empty());

    // Absent: /dev/null.
    EXPECT_EQ(text(runner.run(shell("readlink /proc/self/fd/0")).standardOutput), "/dev/null\n");

    // A child that never reads its input: the writer gives up on the broken pipe and this
    // process is not killed by SIGPIPE.
    auto deaf = shell("exit 4");
    deaf.standardInput = bytesOf(large);
    EXPECT_EQ(runner.run(deaf).exitCode, 4);
}

TEST(SystemCommandRunnerTest, GivesExactlyTheCommandsEnvironmentOrLaysItOverOurs) {
    SystemCommandRunner runner(500ms);
    ::setenv("RUNNER_TEST_INHERITED", "from us", 1);

    Command exact;
    exact.executable = "/usr/bin/env";
    exact.timeout = 30s;
    // The second value holds an equals sign and a newline to show that values pass through
    // unchanged: the name ends at the first equals sign. The exact comparison below also fails if
    // any variable of this process slips in.
    exact.environment = {{"A", "1"}, {"B", "x=y\nz"}};
    EXPECT_EQ(text(runner.run(exact).standardOutput), "A=1\nB=x=y\nz\n");

    auto laid = shell("printf '%s|%s' \"$PATH\" \"$RUNNER_TEST_INHERITED\"");
    // PATH is set on both sides, and the command's value must win. The other variable is set in
    // this process alone, so it shows that the rest is still inherited.
    laid.environment = {{"PATH", "/usr/bin:/bin:/command/only"}};
    EXPECT_EQ(text(runner.run(laid).standardOutput), "/usr/bin:/bin:/command/only|from us");
}

TEST(SystemCommandRunnerTest, RunsInTheWorkingFolderInAProcessGroupOfItsOwn) {
    TemporaryFolder folder;
    SystemCommandRunner runner(500ms);
    // The fifth field of /proc/PID/stat is the process group. Inside the substitution $$ still
    // gives the pid of the main shell, so both numbers on the second line describe the same
    // process.
    auto command = shell("pwd; echo $$ $(cut -d' ' -f5 /proc/$$/stat)");
    command.workingDirectory = folder.path();
    auto lines = text(runner.run(command).standardOutput);
    auto end = lines.find('\n');
    EXPECT_EQ(lines.substr(0, end), folder.path().string());
    // The child leads a group of its own: its group id is its pid, and not ours.
    pid_t pid = 0;
    pid_t group = 0;
    // This has to be fatal: if parsing failed, pid and group could both still be 0, and the
    // comparison of the two would pass without having tested anything.
    ASSERT_EQ(std::sscanf(lines.c_str() + end + 1, "%d %d", &pid, &group), 2);
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());
}

TEST(SystemCommandRunnerTest, HandsTheChildNoDescriptorButTheFirstThree) {
    // A descriptor opened without close-on-exec, as a careless library might.
    int stray = ::open("/dev/null", O_RDONLY);
    // A number below 3 would be one of the standard streams, which the child has in any case, and
    // the listing would then prove nothing about strays.
    ASSERT_GE(stray, 3);
    SystemCommandRunner runner(500ms);
    EXPECT_EQ(text(runner.run(shell("ls /proc/$$/fd")).standardOutput), "0\n1\n2\n");
    ::close(stray);
}

TEST(SystemCommandRunnerTest, ReportsAProgramOrFolderThatCannotBeStartedAsASpawnError) {
    TemporaryFolder folder;
    auto notExecutable = folder.path() / "plain.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // run. A file made this way has no execute permission, which is where the expected EACCES
    // comes from.
    std::ofstream(notExecutable) << "echo hi\n";

    Command missing;
    missing.executable = folder.path() / "no-such-program";
    missing.timeout = 30s;
    auto nowhere = shell("true");
    nowhere.workingDirectory = folder.path() / "no-such-folder";
    Command plain;
    plain.executable = notExecutable;
    plain.timeout = 30s;

    SystemCommandRunner runner(500ms);
    const std::pair<Command, int> cases[] = {{missing, ENOENT}, {nowhere, ENOENT}, {plain, EACCES}};
    for (const auto &[command, code] : cases) {
        auto error = failureOf(runner, command);
        EXPECT_EQ(error.operation(), "spawn") << command.executable;
        EXPECT_EQ(error.code(), code) << command.executable;
        // The error names the executable even in the case where the working folder is what does
        // not exist.
        EXPECT_EQ(error.path(), command.executable);
        EXPECT_EQ(error.description(),
                  SystemError("spawn", command.executable, code).description());
    }
}

TEST(SystemCommandRunnerTest, StopsTheWholeGroupAtTheTimeout) {
    TemporaryFolder folder;
    auto pids = folder.path() / "pids";
    SystemCommandRunner runner(500ms);
    // The foreground sleep keeps the shell alive past the 200 ms limit, while the background one
    // is the grandchild whose end shows that the signal went to the whole group.
    auto command = shell("sleep 60 & echo $! > '" + pids.string() + "'; sleep 60");
    command.timeout = 200ms;

    auto error = failureOf(runner, command);
    EXPECT_EQ(error, SystemError("run", command.executable, 0, "timed out"));
    EXPECT_EQ(error.description(), "run /bin/sh: timed out");
    auto grandchild = std::stoi(awaitFile(pids));
    EXPECT_TRUE(stopsRunning(grandchild));
}

TEST(SystemCommandRunnerTest, KillsAGroupThatIgnoresSigterm) {
    TemporaryFolder folder;
    auto pids = folder.path() / "pids";
    SystemCommandRunner runner(500ms);
    // The background sleep inherits the ignored SIGTERM; only SIGKILL ends either process.
    auto command = shell("trap '' TERM; sleep 60 & echo $! > '" + pids.string() +
                         "'; while :; do sleep 1; done");
    command.timeout = 200ms;

    auto error = failureOf(runner, command);
    EXPECT_EQ(error.message(), "timed out");
    // The SIGKILL follows the SIGTERM by two seconds, which the ten seconds of polling leave room
    // for.
    EXPECT_TRUE(stopsRunning(std::stoi(awaitFile(pids))));
}

TEST(SystemCommandRunnerTest, CancellingStopsTheGroupAndThrowsCancelled) {
    TemporaryFolder folder;
    auto pids = folder.path() / "pids";
    SystemCommandRunner runner(500ms);
    auto command = shell("sleep 60 & echo $! > '" + pids.string() + "'; wait");

    // Declared before the future on purpose: a future from std::async waits for its task when
    // destroyed, and locals are destroyed in reverse order, so the task cannot outlive the stop
    // source it refers to.
    std::stop_source stop;
    auto answer = std::async(std::launch::async,
                             [&] { return failureOf(runner, command, stop.get_token()); });
    // Waiting for the pid file makes sure the script is running before the stop is requested. An
    // earlier stop could be seen before the start, and the test would then cover the other case,
    // the one checked at its end.
    auto grandchild = std::stoi(awaitFile(pids));
    stop.request_stop();
    EXPECT_EQ(answer.get(), SystemError("run", command.executable, 0, "cancelled"));
    EXPECT_TRUE(stopsRunning(grandchild));

    // A caller that gave up before the run starts nothing.
    auto marker = folder.path() / "started";
    EXPECT_EQ(
        failureOf(runner, shell("touch '" + marker.string() + "'"), stop.get_token()).message(),
        "cancelled");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The runner's own ending (a quit) stops every run of it and its copies, with or without a stop
// of the caller's, as the caller's stop does; what comes after it starts nothing.
TEST(SystemCommandRunnerTest, ItsEndingStopsEveryRunUnderWayAndToCome) {
    TemporaryFolder folder;
    std::stop_source ending;
    SystemCommandRunner runner(500ms, ending.get_token());
    std::stop_source callers;
    std::vector<std::future<SystemError>> answers;
    std::vector<std::filesystem::path> pidFiles;
    for (const bool callerStops : {false, true}) {
        pidFiles.push_back(folder.path() / ("pids-" + std::to_string(callerStops)));
        const auto command = shell("sleep 60 & echo $! > '" + pidFiles.back().string() + "'; wait");
        // Each task runs its own copy of the runner, and the lambda is mutable because failureOf
        // takes a non-const reference. No stop is ever requested on the callers' source, so both
        // cancellations can come only from the ending token that the copies share.
        answers.push_back(std::async(std::launch::async, [=, copy = runner, &callers]() mutable {
            return callerStops ? failureOf(copy, command, callers.get_token())
                               : failureOf(copy, command);
        }));
    }
    std::vector<int> grandchildren;
    for (const auto &file : pidFiles)
        grandchildren.push_back(std::stoi(awaitFile(file)));
    ending.request_stop();
    for (auto &answer : answers)
        EXPECT_EQ(answer.get().message(), "cancelled");
    for (const int grandchild : grandchildren)
        EXPECT_TRUE(stopsRunning(grandchild));

    // This copy is made after the ending was requested, so a new copy does not start afresh: it is
    // cancelled before its script can create the marker.
    auto copy = runner;
    auto marker = folder.path() / "started";
    EXPECT_EQ(failureOf(copy, shell("touch '" + marker.string() + "'")).message(), "cancelled");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemCommandRunnerTest, StopsReadingABackgroundProcessesOutputAfterTheDrainGrace) {
    SystemCommandRunner runner(500ms);
    // The background sleep holds standard output open after the shell exits.
    auto result = runner.run(shell("sleep 30 & echo $!; exit 5"));
    EXPECT_EQ(result.exitCode, 5);
    auto background = std::stoi(text(result.standardOutput));
    // It was not the runner's to stop: only a time-out or a cancellation stops a group.
    EXPECT_TRUE(corvane::testing::isRunning(background));
    ::kill(background, SIGKILL);
}

TEST(SystemCommandRunnerTest,
     AnswersTheChildsOwnResultWhenOnlyABackgroundProcessOutlivesTheTimeout) {
    // The long grace is needed here: it keeps the runner still draining when the 300 ms time-out
    // falls. The shell has long since exited with 0 by then, so its result is returned and no
    // time-out is thrown.
    SystemCommandRunner runner(30s);
    auto command = shell("sleep 30 & echo $!");
    command.timeout = 300ms;
    auto result = runner.run(command);
    EXPECT_EQ(result.exitCode, 0);
    auto background = std::stoi(text(result.standardOutput));
    EXPECT_TRUE(corvane::testing::isRunning(background));
    ::kill(background, SIGKILL);
}

TEST(SystemCommandRunnerTest, MeasuresTheSpanOfStandardOutput) {
    SystemCommandRunner runner(500ms);
    EXPECT_FALSE(runner.run(shell("printf err >&2")).outputSpan.has_value());
    auto single = runner.run(shell("printf x"));
    ASSERT_TRUE(single.outputSpan.has_value());
    // One byte arrives in a single read, so the first and the last output coincide and the span is
    // zero. With no standard output there is no span at all, even if standard error was written.
    EXPECT_EQ(*single.outputSpan, 0ns);
}

TEST(SystemCommandRunnerTest, PacedOutputAndInputArriveWholeAndTheUnpacedHeadIsMeasured) {
    SystemCommandRunner runner(500ms);

    // Without a rate every read is noted as unpaced head.
    auto head = std::make_shared<OutputPace>(std::nullopt, 0);
    auto command = shell("head -c 300000 /dev/zero");
    command.outputPace = head;
    EXPECT_EQ(runner.run(command).standardOutput.size(), 300000u);
    ASSERT_TRUE(head->unpacedHead().has_value());
    EXPECT_EQ(head->unpacedHead()->bytes, 300000);

    // With a rate, reading is held back past the allowance; nothing is lost.
    auto paced = std::make_shared<OutputPace>(400000.0, 65536);
    // The same command now runs under the second pace. Its 300000 bytes exceed the allowance of
    // 65536 by 234464, so the rate does come into play, and the full size shows that holding back
    // drops nothing.
    command.outputPace = paced;
    auto result = runner.run(command);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), 300000u);
    EXPECT_FALSE(paced->unpacedHead().has_value());

    std::string input;
    for (int line = 0; line < 30000; ++line)
        input += std::to_string(line) + "\n";
    auto echo = shell("cat");
    echo.standardInput = bytesOf(input);
    // The input is 168,890 bytes against an allowance of 1000, so nearly all of it is paced on its
    // way in.
    echo.inputPace = std::make_shared<OutputPace>(200000.0, 1000);
    EXPECT_EQ(text(runner.run(echo).standardOutput), input);
}

TEST(SystemCommandRunnerTest, ServesManyCallersAtOnce) {
    SystemCommandRunner runner(500ms);
    std::vector<std::future<CommandResult>> answers;
    for (int index = 0; index < 8; ++index) {
        // The index is captured by value because the loop changes it while tasks are starting.
        // Each answer must hold its own number, which would show output mixed up between runs that
        // overlap.
        answers.push_back(std::async(std::launch::async, [&runner, index] {
            return runner.run(shell("sleep 0.1; echo " + std::to_string(index)));
        }));
    }
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(text(answers[index].get().standardOutput), std::to_string(index) + "\n");
}

TEST(SystemCommandRunnerTest, LeavesNoChildAndNoDescriptorBehind) {
    // Taken before the runner exists, so that descriptors the runner itself holds would also count
    // as left behind.
    auto before = openDescriptors();
    {
        TemporaryFolder folder;
        SystemCommandRunner runner(500ms);
        runner.run(shell("echo done"));
        auto input = shell("cat >/dev/null");
        input.standardInput = bytesOf("x");
        runner.run(input);
        Command missing;
        missing.executable = folder.path() / "missing";
        failureOf(runner, missing);
        // The ignored SIGTERM takes this run down the SIGKILL path, while the next one can end at
        // the SIGTERM. Together with the normal runs and the failed start, they cover different
        // ways for a run to end.
        auto late = shell("trap '' TERM; sleep 5");
        late.timeout = 100ms;
        failureOf(runner, late);
        auto quick = shell("sleep 5");
        quick.timeout = 100ms;
        failureOf(runner, quick);
    }
    // The runner is gone, and with it every child it started: none is left, not even a zombie.
    EXPECT_FALSE(hasChildren());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(SystemCommandRunnerTest, ReapsATimedOutChildWhileTheRunnerLives) {
    // The runner stays in scope until the last check, so its destructor cannot be what reaps the
    // child.
    SystemCommandRunner runner(500ms);
    auto command = shell("sleep 5");
    command.timeout = 100ms;
    failureOf(runner, command);
    // The group's SIGKILL is still due two seconds after the SIGTERM; after that the child,
    // kept back until then, is reaped.
    EXPECT_TRUE(corvane::testing::eventually([] { return !hasChildren(); }, 10s, 20ms));
}
