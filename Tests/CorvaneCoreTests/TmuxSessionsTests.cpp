/*
 * Tests how TmuxServer names, creates, reads and ends sessions. The plain TEST cases check the
 * parsers on hand-written lines and the command line through a RecordingRunner; the TEST_F cases
 * repeat the main steps on a real tmux from TmuxFixture. There a session is created first, then
 * read through presence, metadata and panes, and its program's end is awaited by polling, because
 * it happens in another process.
 */
#include "Support/TmuxFixture.h"

#include "model/Uuid.h"

#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using TmuxSessionsTest = TmuxFixture;

} // namespace

TEST(TmuxSessionNames, CarryTheExecutionInLowerCaseAndReadBackOnlyFromOurPrefix) {
    const auto uuid = *Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    const ExecutionID execution(uuid);
    EXPECT_EQ(TmuxServer::sessionName(execution), "cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(TmuxServer::execution(TmuxServer::sessionName(execution)), execution);
    // Reading accepts the identifier in either case, but the prefix just as "cv-". The names below
    // fail on an upper-case prefix, a different prefix, a bad or empty identifier, or no prefix at
    // all. "cvcheck-" is among them, so a check session is not taken for an execution's.
    EXPECT_EQ(TmuxServer::execution("cv-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), execution);
    for (const char *other : {"CV-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "cvcheck-0a1b2c3d",
                              "cv-not-a-uuid", "cv-", "main"}) {
        EXPECT_FALSE(TmuxServer::execution(other)) << other;
    }
}

TEST(TmuxPaneLine, ReadsEightTabSeparatedFields) {
    // The empty fields for status, signal and creation time become empty optionals, not zeros.
    const auto live = TmuxServer::paneFromLine("cv-a\t42\t0\t\t\t\t158\t57");
    ASSERT_TRUE(live);
    EXPECT_EQ(*live, (TmuxServer::Pane{"cv-a", 42, false, std::nullopt, std::nullopt, std::nullopt,
                                       158, 57}));

    // The process number may carry a plus sign, the signal may be a name, and the time may have a
    // fraction: 1700000000.5 seconds become 1700000000500 milliseconds.
    const auto dead = TmuxServer::paneFromLine("cv-b\t+7\t1\t3\tTERM\t1700000000.5\t80\t24");
    ASSERT_TRUE(dead);
    EXPECT_TRUE(dead->isDead);
    EXPECT_EQ(dead->deadStatus, 3);
    EXPECT_EQ(dead->deadSignal, SIGTERM);
    EXPECT_EQ(dead->createdAt, Date(std::chrono::milliseconds(1700000000500)));

    // A window size that is no size leaves it unknown; the pane is read all the same.
    for (const char *sizes : {"\t\t", "\t0\t24", "\t80\t-1", "\tx\t24", "\t10001\t24"}) {
        const auto pane = TmuxServer::paneFromLine(std::string("cv-c\t9\t0\t\t\t") + sizes);
        ASSERT_TRUE(pane) << sizes;
        EXPECT_FALSE(pane->columns || pane->rows) << sizes;
    }

    // These lines have too few fields (6), too many (9), or a process number that is empty, not a
    // number, led by a space or too large for 32 bits. Without a process number there is no pane,
    // unlike with a bad size.
    for (const char *bad : {"cv-a\t42\t0\t\t\t", "cv-a\t42\t0\t\t\t\t1\t2\t3",
                            "cv-a\t\t0\t\t\t\t1\t2", "cv-a\t4x2\t0\t\t\t\t1\t2",
                            "cv-a\t 42\t0\t\t\t\t1\t2", "cv-a\t99999999999\t0\t\t\t\t1\t2"}) {
        EXPECT_FALSE(TmuxServer::paneFromLine(std::string_view(bad))) << bad;
    }
}

TEST(TmuxPaneExit, TellsHowADeadPanesProgramEnded) {
    const auto pane = [](bool dead, std::optional<int> status, std::optional<int> signal) {
        return TmuxServer::Pane{"cv-a",       1,           dead, status, signal, std::nullopt,
                                std::nullopt, std::nullopt}
            .exit();
    };
    // A living pane has no exit, even with a status of 0 at hand.
    EXPECT_EQ(pane(false, 0, std::nullopt), std::nullopt);
    EXPECT_EQ(pane(true, 0, std::nullopt), ExitStatus::exited(0));
    // When both are there the signal wins over the status. A signal of 0 is none, so the next line
    // gives unknown and not a signal.
    EXPECT_EQ(pane(true, 2, 9), ExitStatus::signalled(9));
    EXPECT_EQ(pane(true, std::nullopt, 0), ExitStatus::unknown());
    EXPECT_EQ(pane(true, std::nullopt, std::nullopt), ExitStatus::unknown());
}

TEST(TmuxSignalNames, ReadNumbersAndTheHostsNamesInAnyCase) {
    // Spaces around the text, letter case and a leading "sig" do not matter, so " SigTerm " is
    // SIGTERM. A newline is not trimmed, 0 is no signal, and "info" is not a name on Linux.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"15", SIGTERM},        {"term", SIGTERM},          {" SigTerm ", SIGTERM},
        {"sighup", SIGHUP},     {"usr2", SIGUSR2},          {"KILL", SIGKILL},
        {"", std::nullopt},     {"  ", std::nullopt},       {"0", std::nullopt},
        {"info", std::nullopt}, {"sigbogus", std::nullopt}, {"term\n", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(TmuxServer::signal(text), expected) << text;
    }
}

TEST(TmuxCreateSession, WritesSortedVariablesAndEscapedWordsOnTheCommandLine) {
    auto runner = std::make_shared<RecordingRunner>([](const Command &) { return resultOf(0); });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    // The variables are given out of order and must come out sorted by name, which keeps the
    // command line the same from run to run. The folder is read as a format as well as a word, so
    // "/work/#1;" has its hash doubled and its last semicolon escaped. The program's words follow
    // "--", so tmux does not take them for options.
    server.createSession("cv-a", "/work/#1;", {"/bin/echo", "one;", "a;b"},
                         {{"CORVANE_PROVIDER", "claude"},
                          {"CORVANE_EXECUTION_ID", "x;"},
                          {"CORVANE_LAUNCHED_AT", "1.5"}},
                         120, 40);
    server.createSession("cv-b", "/", {"/bin/true"}, {}, 80, 24);
    const auto operations = runner->operations();
    EXPECT_EQ(operations[0], (std::vector<std::string>{"new-session", "-d",
                                                       "-s",          "cv-a",
                                                       "-x",          "120",
                                                       "-y",          "40",
                                                       "-c",          "/work/##1\\;",
                                                       "-e",          "CORVANE_EXECUTION_ID=x\\;",
                                                       "-e",          "CORVANE_LAUNCHED_AT=1.5",
                                                       "-e",          "CORVANE_PROVIDER=claude",
                                                       "--",          "/bin/echo",
                                                       "one\\;",      "a;b"}));
    EXPECT_EQ(operations[1],
              (std::vector<std::string>{"new-session", "-d", "-s", "cv-b", "-x", "80", "-y", "24",
                                        "-c", "/", "--", "/bin/true"}));
}

TEST(TmuxCreateSession, ThrowsRefusedOrUnknownByHowFarTheCommandGot) {
    const auto failureOf = [](RecordingRunner::Answer script) -> TmuxServer::Failure {
        const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf",
                                std::make_shared<RecordingRunner>(std::move(script)));
        try {
            server.createSession("cv-a", "/", {"/bin/true"}, {}, 80, 24);
        } catch (const TmuxServer::Failure &failure) {
            return failure;
        }
        // The lambda returns a value, so it cannot use FAIL, which needs a void function. It
        // records the failure and returns a placeholder that matches none of the expectations
        // below.
        ADD_FAILURE() << "no failure";
        return TmuxServer::Failure::unknown("");
    };
    // Three ways to fail: tmux answers and refuses, tmux cannot be reached, or the runner itself
    // throws. The last must arrive as a Failure too, or callers would have to catch other
    // exceptions. Blank lines around the error text are dropped.
    EXPECT_EQ(
        failureOf([](const Command &) { return resultOf(1, "", "\nduplicate session: cv-a\n"); }),
        TmuxServer::Failure::refused("duplicate session: cv-a"));
    EXPECT_EQ(failureOf([](const Command &) {
                  return resultOf(1, "", "error connecting to /s.sock (Permission denied)\n");
              }),
              TmuxServer::Failure::unknown("error connecting to /s.sock (Permission denied)"));
    EXPECT_EQ(
        failureOf([](const Command &) -> CommandResult { throw std::runtime_error("timed out"); }),
        TmuxServer::Failure::unknown("timed out"));
}

TEST_F(TmuxSessionsTest, HoldsASessionWithItsVariablesAndKillsIt) {
    // That no server runs is a definite answer, a complete listing with no panes, and not a
    // failure to find out.
    EXPECT_EQ(server->panes(), TmuxServer::Listing::complete({})) << "no server holds nothing";
    EXPECT_EQ(server->presence("cv-a"), TmuxServer::Presence::absent());

    // The name holds both characters that tmux treats specially, "#" and a final ";". The shell
    // writes "where" into its working folder, so finding that file in start shows that the path
    // arrived unchanged.
    const auto start = folder / "start #1;";
    std::filesystem::create_directories(start);
    server->createSession("cv-a", start, {"/bin/sh", "-c", "pwd > where; sleep 30"},
                          {{"CORVANE_ROLE", "agent"}, {"CORVANE_REJOINED_ENTRY", "a=b;"}}, 80, 24);
    EXPECT_EQ(server->presence("cv-a"), TmuxServer::Presence::present());
    // tmux by itself would accept the beginning of a name as a target, and "cv-" would then find
    // "cv-a".
    EXPECT_EQ(server->presence("cv-"), TmuxServer::Presence::absent()) << "never by prefix";

    const auto variables = server->metadata("cv-a");
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->at("CORVANE_ROLE"), "agent");
    EXPECT_EQ(variables->at("CORVANE_REJOINED_ENTRY"), "a=b;");
    // The shell starts on its own time, so the file may appear after createSession has returned.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(start / "where"); }));

    EXPECT_TRUE(server->setMetadata("CORVANE_SESSION_KEY", "key;", "cv-a"));
    EXPECT_EQ(server->metadata("cv-a")->at("CORVANE_SESSION_KEY"), "key;");
    // A name that ends in ";" stays a name: the words after it never become a command.
    EXPECT_TRUE(server->setMetadata("CORVANE_X;", "kill-server", "cv-a"));
    EXPECT_EQ(server->presence("cv-a"), TmuxServer::Presence::present());

    const auto pane = server->pane("cv-a");
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->isDead);
    EXPECT_TRUE(pane->createdAt);
    // With a process number the pane is returned only if it matches, so a caller that remembers
    // one is not handed a different program under the same session name.
    EXPECT_EQ(server->pane("cv-a", pane->pid), pane);
    EXPECT_FALSE(server->pane("cv-a", pane->pid + 1));
    EXPECT_FALSE(server->pane("cv-missing"));

    EXPECT_TRUE(server->killSession("cv-a"));
    // The second kill finds nothing and says so with false, without throwing.
    EXPECT_FALSE(server->killSession("cv-a"));
    EXPECT_FALSE(server->metadata("cv-a"));
}

TEST_F(TmuxSessionsTest, KeepsDeadPanesAndTellsHowTheirProgramsEnded) {
    server->createSession("cv-exit", folder, {"/bin/sh", "-c", "exit 3"}, {}, 80, 24);
    // The shell's $$ is its own process number, so the pane's program ends by a signal and not
    // with a status.
    server->createSession("cv-signal", folder, {"/bin/sh", "-c", "kill -TERM $$"}, {}, 80, 24);
    server->createSession("cv-live", folder, {"/bin/sleep", "30"}, {}, 80, 24);

    std::map<std::string, TmuxServer::Pane> found;
    // The programs end in their own time, so the panes are listed again until both are dead. An
    // incomplete listing counts as empty and is retried. The size is tested first because at()
    // throws for a name that is not there yet, and clearing the map drops what the last round saw,
    // as emplace would keep the old entry.
    ASSERT_TRUE(eventually([&] {
        const auto listing = server->panes();
        found.clear();
        for (const auto &pane : listing.panes.value_or(std::vector<TmuxServer::Pane>{})) {
            found.emplace(pane.session, pane);
        }
        return found.size() == 3 && found.at("cv-exit").isDead && found.at("cv-signal").isDead;
    }));
    EXPECT_EQ(found.at("cv-exit").exit(), ExitStatus::exited(3));
    EXPECT_EQ(found.at("cv-signal").exit(), ExitStatus::signalled(SIGTERM));
    EXPECT_EQ(found.at("cv-live").exit(), std::nullopt);
}

TEST_F(TmuxSessionsTest, RefusesADuplicateSessionWithTmuxsOwnWords) {
    server->createSession("cv-a", folder, {"/bin/sleep", "30"}, {}, 80, 24);
    try {
        server->createSession("cv-a", folder, {"/bin/sleep", "30"}, {}, 80, 24);
        // Reached only if the second call does not throw. An exception of another type is not
        // caught here and fails the test as well.
        FAIL() << "a second session of the same name was created";
    } catch (const TmuxServer::Failure &failure) {
        EXPECT_EQ(failure.kind(), TmuxServer::Failure::Kind::refused);
        EXPECT_NE(failure.text().find("duplicate session"), std::string::npos) << failure.text();
    }
}

TEST_F(TmuxSessionsTest, AttachArgumentsNameTheSocketAndTheExactSession) {
    // The list begins with the program's name, so it is a whole argument vector and not just what
    // follows the program. The "=" again asks for the exact name.
    EXPECT_EQ(server->attachArguments("cv-a"),
              (std::vector<std::string>{"tmux", "-u", "-S", (folder / "tmux.sock").string(),
                                        "attach", "-t", "=cv-a"}));
}

TEST(TmuxMetadata, SkipsRemovedVariablesAndLinesWithoutAValue) {
    // The sample has a removed variable, "-B", a line with no "=" and an empty one, and these are
    // skipped. "C=x=y" is split at its first "=", so the value keeps the second. A is given twice
    // and the later value, 2, stays.
    auto runner = std::make_shared<RecordingRunner>(
        [](const Command &) { return resultOf(0, "A=1\n-B\nnot a variable\n\nC=x=y\nA=2\n"); });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    EXPECT_EQ(server.metadata("cv-a"),
              (std::map<std::string, std::string>{{"A", "2"}, {"C", "x=y"}}));
}
