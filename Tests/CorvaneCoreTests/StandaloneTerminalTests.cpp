#include "CorvaneCore/System/StandaloneTerminal.h"
#include "Support/Eventually.h"

#include "TerminalFixture.h"
#include "model/Json.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using Ending = PseudoTerminal::Ending;
using namespace std::chrono_literals;

namespace {

const std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};

// Reads the output until it holds `text` or ends.
std::string readUntil(OutputStream &stream, const std::string &text) {
    std::string output;
    while (output.find(text) == std::string::npos) {
        auto block = stream.next();
        if (!block)
            break;
        output.append(block->begin(), block->end());
    }
    return output;
}

} // namespace

TEST(StandaloneTerminalTest, RunsTheProgramAndRecordsHowItEnded) {
    TemporaryFolder folder;
    auto withGreeting = environment;
    withGreeting["GREETING"] = "hello";
    StandaloneTerminal terminal("/bin/sh", {"-c", "printf '%s:%s' \"$0\" \"$GREETING\"; exit 5"},
                                withGreeting, folder.path(), 80, 24, 2s);
    EXPECT_FALSE(terminal.historyIsHosted());
    EXPECT_EQ(terminal.programTracksMouse(), std::nullopt);

    EXPECT_EQ(readUntil(terminal.output(), "<never>"), "sh:hello");
    terminal.waitForEnd();
    EXPECT_TRUE(terminal.hasEnded());
    EXPECT_EQ(terminal.ending(), Ending::exited(5));
    // Ended on its own: ending it only closes.
    terminal.end();
    terminal.end();
    EXPECT_EQ(terminal.ending(), Ending::exited(5));
    EXPECT_TRUE(isCollected(terminal.pid()));
}

TEST(StandaloneTerminalTest, PassesInputAndTheViewSizeToTheProgram) {
    TemporaryFolder folder;
    StandaloneTerminal terminal("/bin/sh", {"-c", "read x; stty size; echo \"got $x\""},
                                environment, folder.path(), 80, 24, 2s);
    terminal.resize(100, 50);
    terminal.send(bytesOf("abc\n"));
    std::string output = readUntil(terminal.output(), "got abc\r\n");
    EXPECT_NE(output.find("50 100\r\ngot abc\r\n"), std::string::npos) << output;
    terminal.waitForEnd();
    EXPECT_EQ(terminal.ending(), Ending::exited(0));
}

TEST(StandaloneTerminalTest, EndHangsUpAndKillsWhatIgnoresTheHangUp) {
    TemporaryFolder folder;
    struct Case {
        std::string script;
        Ending ending;
        bool ignoresHangUp = false;
    };
    const Case cases[] = {
        {"printf ready; read x", Ending::signalled(SIGHUP)},
        {"trap '' HUP; printf ready; read x", Ending::signalled(SIGKILL)},
        // Started with hang-ups ignored, the program is asked to end otherwise.
        {"printf ready; read x", Ending::signalled(SIGTERM), true},
    };
    for (const Case &c : cases) {
        StandaloneTerminal terminal("/bin/sh", {"-c", c.script}, environment, folder.path(), 80, 24,
                                    200ms, c.ignoresHangUp);
        ASSERT_EQ(readUntil(terminal.output(), "ready"), "ready");
        terminal.end();
        EXPECT_TRUE(terminal.hasEnded()) << c.script;
        EXPECT_EQ(terminal.ending(), c.ending) << c.script;
        EXPECT_TRUE(isCollected(terminal.pid())) << c.script;
    }
}

namespace {

// Whether the process is there and has not ended (a zombie has).
bool runs(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

} // namespace

// A program that leaves a process of its own behind and ends, as ssh does when it puts a shared
// connection in the background: that process is still in the terminal's foreground group when the
// program, the terminal's session leader, ends, and the hang-up of that end reaches it.
TEST(StandaloneTerminalTest, WhatTheProgramLeavesRunningOutlivesItOnlyIfHangUpsAreIgnored) {
    TemporaryFolder folder;
    for (const bool ignoresHangUp : {false, true}) {
        StandaloneTerminal terminal("/bin/sh", {"-c", "sleep 60 & echo \"left $!.\""}, environment,
                                    folder.path(), 80, 24, 200ms, ignoresHangUp);
        const std::string output = readUntil(terminal.output(), ".");
        ASSERT_EQ(output.rfind("left ", 0), 0u) << output;
        const pid_t left = std::stoi(output.substr(5));
        terminal.waitForEnd();
        EXPECT_EQ(terminal.ending(), Ending::exited(0));
        terminal.end();
        if (ignoresHangUp) {
            EXPECT_TRUE(runs(left));
            ::kill(left, SIGKILL);
            continue;
        }
        // The signal was sent as the program ended; the process may take a moment to go.
        EXPECT_TRUE(corvane::testing::eventually([&] { return !runs(left); }, 5s));
        if (runs(left))
            ::kill(left, SIGKILL);
    }
}

TEST(StandaloneTerminalTest, EndWithoutGraceStillCollectsTheChild) {
    TemporaryFolder folder;
    StandaloneTerminal terminal("/bin/cat", {}, environment, folder.path(), 80, 24, 0s);
    terminal.end();
    // Recorded by the terminal itself or, after the close, by the background collection.
    terminal.waitForEnd();
    ASSERT_TRUE(terminal.ending());
    EXPECT_EQ(terminal.ending()->kind(), Ending::Kind::signalled);
    EXPECT_TRUE(isCollected(terminal.pid()));
}

TEST(StandaloneTerminalTest, WaitersReturnOnceTheEndingIsRecorded) {
    TemporaryFolder folder;
    StandaloneTerminal terminal("/bin/cat", {}, environment, folder.path(), 80, 24, 2s);
    auto first = std::async(std::launch::async, [&] { terminal.waitForEnd(); });
    auto second = std::async(std::launch::async, [&] { terminal.waitForEnd(); });
    terminal.send(bytesOf("\x04"));
    ASSERT_EQ(first.wait_for(patience), std::future_status::ready);
    ASSERT_EQ(second.wait_for(patience), std::future_status::ready);
    EXPECT_EQ(terminal.ending(), Ending::exited(0));
    // After the ending, at once.
    terminal.waitForEnd();
}

TEST(StandaloneTerminalTest, LettingGoLeavesNoChildBehind) {
    TemporaryFolder folder;
    pid_t pid;
    {
        StandaloneTerminal terminal("/bin/sleep", {"30"}, environment, folder.path(), 80, 24, 2s);
        pid = terminal.pid();
    }
    // Hung up, and collected in the background once it has ended.
    EXPECT_TRUE(eventuallyTrue([&] { return isGone(pid); }));
}
