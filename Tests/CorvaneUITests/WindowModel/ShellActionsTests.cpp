/*
 * Checks how a window opens, lists and closes the terminal shells that stand beside a session.
 * Requests go through the window's ShellActions, the runner's SessionShells keeps the state, and a
 * fake backend records which shells were started or stopped. Starting and stopping finish only
 * once the fixture is settled, while a closing question is there as soon as the call returns.
 * Tests that need a shell to open use the fixture's own folder, because a local folder has to
 * exist.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

// Keeps the answer of endShells where a test can look at it while the wait goes on. Empty means
// not answered yet, which differs from false, the answer when the wait ran out. The owner is taken
// by value so that it lives as long as the coroutine, but the actions and the result are
// references and must outlive it.
QCoro::Task<> endShellsInto(ShellActions &actions, SessionKey owner, std::optional<bool> &ended) {
    ended = co_await actions.endShells(std::move(owner));
}

// With no program names the text stays general. Otherwise the last two names are joined by "and"
// with no comma before it, and the verb turns plural from two names on.
TEST(ShellActions, NamesTheProgramsThatRun) {
    struct Case {
        std::vector<std::string> programs;
        std::string text;
    } cases[] = {
        {{}, "Something is running"},
        {{"vim"}, "\u201cvim\u201d is running"},
        {{"make", "vim"}, "\u201cmake\u201d and \u201cvim\u201d are running"},
        {{"make", "top", "vim"},
         "\u201cmake\u201d, \u201ctop\u201d and \u201cvim\u201d are running"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShellClosing::running(c.programs), c.text);
}

// The folder is looked for in order: the working folder if it exists, then the project's path. A
// missing folder and a session that names no folder give different messages.
TEST(ShellActions, ANewShellStartsInTheSessionsFolderOnItsComputer) {
    ActionsFixture f;
    const std::string here = f.fixture.folder.path().toStdString();
    const std::string remoteKey = "claude:r@" + testing::studio().rawValue();
    struct Case {
        const char *what;
        SessionRow row;
        // A case sets either the folder or the failure, and which one is set chooses the checks
        // made in the loop.
        std::optional<std::string> folder;
        std::optional<std::string> failure;
    } cases[] = {
        {"its working folder",
         {.key = "claude:a", .projectPath = "/nowhere", .workingDirectory = here},
         here,
         std::nullopt},
        {"the project when the working folder is gone",
         {.key = "claude:b", .projectPath = here, .workingDirectory = "/gone/away"},
         here,
         std::nullopt},
        {"a folder that is gone",
         {.key = "claude:c", .projectPath = "/gone/too", .workingDirectory = "/gone/away"},
         std::nullopt,
         "The session's folder is not there any more."},
        {"no folder at all",
         {.key = "claude:d", .projectPath = std::nullopt},
         std::nullopt,
         "This session has no folder yet."},
    };
    AppModel &window = f.window();
    for (const Case &c : cases) {
        // The cases share one window and one runner, so the starts and the failure left by the
        // case before are cleared first.
        f.runner.shells->started.clear();
        f.runner.parts().shells->setLaunchFailure(std::nullopt);
        window.shellActions().newShell(c.row.summary());
        f.settle();
        // Checked for failing cases too: the session's tab comes to the front even when no shell
        // can be started beside it.
        EXPECT_EQ(window.tabs().openSession()->key().rawValue(), c.row.key) << c.what;
        if (c.folder) {
            ASSERT_EQ(f.runner.shells->started.size(), 1u) << c.what;
            EXPECT_EQ(f.runner.shells->started.front().folder, *c.folder) << c.what;
            EXPECT_EQ(f.runner.shells->started.front().beside.rawValue(), c.row.key) << c.what;
            EXPECT_TRUE(window.shellActions().holdsShells(c.row.summary())) << c.what;
        } else {
            EXPECT_TRUE(f.runner.shells->started.empty()) << c.what;
            ASSERT_TRUE(f.runner.parts().shells->launchFailure()) << c.what;
            EXPECT_EQ(f.runner.parts().shells->launchFailure(),
                      CorvaneError::shellNotStarted(*c.failure))
                << c.what;
        }
    }

    // On another computer the folder is taken as it is; without a connection nothing starts.
    SessionRow remote{
        .key = remoteKey, .projectPath = std::nullopt, .workingDirectory = "/srv/site"};
    // The last local case left a failure behind, which would otherwise be taken for the one
    // expected here.
    f.runner.parts().shells->setLaunchFailure(std::nullopt);
    f.runner.shells->started.clear();
    window.shellActions().newShell(remote.summary());
    f.settle();
    EXPECT_TRUE(f.runner.shells->started.empty());
    EXPECT_EQ(f.runner.parts().shells->launchFailure(),
              CorvaneError::shellNotStarted(
                  "Its computer is not connected, so a terminal can't be opened there."));
    // The folder is known even though the shell was refused, so it was the connection that was
    // lacking and not the path.
    EXPECT_EQ(window.shellActions().shellFolder(remote.summary()),
              std::filesystem::path("/srv/site"));
}

// A window showing no session has nothing to stand a shell beside: the terminal commands are
// off, and asked anyway they start no shell, list no tab and report no failure.
TEST(ShellActions, AWindowWithoutASessionOpensNoShell) {
    ActionsFixture f;
    AppModel &window = f.window();
    ASSERT_FALSE(window.tabs().openSession());
    EXPECT_FALSE(window.shellActions().canOpenShell());
    EXPECT_FALSE(window.shellActions().canToggleShells());

    window.shellActions().newShell(std::nullopt);
    window.shellActions().toggleShells();
    f.settle();
    EXPECT_TRUE(f.runner.shells->started.empty());
    EXPECT_TRUE(f.runner.parts().shells->starting().empty());
    EXPECT_FALSE(f.runner.parts().shells->launchFailure());
    EXPECT_TRUE(f.openKeys().empty());
    EXPECT_FALSE(window.tabs().openSession());
}

// An idle shell needs no question, but one with a program in it does. Closing is therefore split
// in two steps, closeShell to ask and confirmClosingShells to act.
TEST(ShellActions, AShellRunningAProgramAsksBeforeClosing) {
    ActionsFixture f;
    const std::string here = f.fixture.folder.path().toStdString();
    SessionSummary session = SessionRow{.key = "claude:a", .workingDirectory = here}.summary();
    AppModel &window = f.window();
    window.shellActions().newShell(session);
    f.settle();
    auto shells = f.runner.parts().shells->shells(key("claude:a"));
    ASSERT_EQ(shells.size(), 1u);
    const ExecutionID id = shells.front().id();
    EXPECT_EQ(window.shellActions().shellToFocus(), id) << "the new shell takes the keyboard";

    // Set after the shell has opened, so that it reads as a program started in it later.
    f.runner.shells->program = "vim";
    window.shellActions().closeShell(id);
    // Read without settling, so the question must be up by the time closeShell returns.
    ASSERT_TRUE(window.shellActions().closingShells());
    EXPECT_EQ(window.shellActions().closingShells()->running(), "\u201cvim\u201d is running");
    EXPECT_TRUE(f.runner.shells->stopped.empty()) << "nothing ends before the answer";

    window.shellActions().confirmClosingShells();
    // The question goes away with the answer itself, while the stop is seen only after settling.
    EXPECT_FALSE(window.shellActions().closingShells());
    f.settle();
    EXPECT_EQ(f.runner.shells->stopped, std::vector<ExecutionID>{id});
}

TEST(ShellActions, ClosingATabWithABusyShellAsksForTheWholeSession) {
    ActionsFixture f;
    const std::string here = f.fixture.folder.path().toStdString();
    SessionSummary session = SessionRow{.key = "claude:a", .workingDirectory = here}.summary();
    AppModel &window = f.window();
    window.shellActions().newShell(session);
    f.settle();
    f.runner.shells->program = "make";
    window.shellActions().closeWithShells(session);
    ASSERT_TRUE(window.shellActions().closingShells());
    // The scope tells what the answer will close. Holding a SessionSummary means the session with
    // its tab, not just one shell.
    EXPECT_TRUE(
        std::holds_alternative<SessionSummary>(window.shellActions().closingShells()->scope));
    EXPECT_EQ(window.shellActions().closingShells()->programs, std::vector<std::string>{"make"});
    EXPECT_EQ(f.openKeys(), std::vector<std::string>{"claude:a"}) << "the tab stays meanwhile";
}

// Ending a session's shells answers as soon as the last one is gone, as the shells tell it, with
// no time passing; a shell that does not hang up is waited for seven seconds, and then nothing
// waits any more.
TEST(ShellActions, EndingShellsAnswersWhenTheyAreGoneOrTheWaitRunsOut) {
    ActionsFixture f;
    const std::string here = f.fixture.folder.path().toStdString();
    AppModel &window = f.window();
    SessionShells &shells = *f.runner.parts().shells;
    // Opens one shell beside the given session and returns a copy of its entry, which stays usable
    // after the list it came from is gone. Settling comes first because the shell is not listed
    // until its start has finished.
    auto openBeside = [&](const std::string &k) {
        window.shellActions().newShell(SessionRow{.key = k, .workingDirectory = here}.summary());
        f.settle();
        auto list = shells.shells(key(k));
        EXPECT_EQ(list.size(), 1u) << k;
        return list.front();
    };

    const SessionShells::Shell ending = openBeside("claude:a");
    std::optional<bool> ended;
    detach(endShellsInto(window.shellActions(), key("claude:a"), ended), "ending shells");
    f.settle();
    EXPECT_EQ(f.runner.shells->stopped, std::vector<ExecutionID>{ending.id()});
    EXPECT_FALSE(ended) << "the hang-up is awaited";
    // The fake records the stop but does not end the shell, so the test reports the end itself,
    // using the execution copied when the shell was opened.
    shells.ended(ending.execution.ended(ExitStatus::signalled(1)));
    f.settle();
    EXPECT_EQ(ended, std::optional(true)) << "told by the shells, with no time passing";

    // No end is reported for this second shell, so the time limit alone can finish the wait.
    const SessionShells::Shell staying = openBeside("claude:b");
    std::optional<bool> gaveUp;
    detach(endShellsInto(window.shellActions(), key("claude:b"), gaveUp), "ending shells");
    f.settle();
    // One millisecond short of the limit there is still no answer. The next step makes it 7,000 ms
    // and brings false.
    f.fixture.advance(std::chrono::milliseconds(6'999));
    EXPECT_FALSE(gaveUp);
    f.fixture.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(gaveUp, std::optional(false)) << "the shell outlived the wait";
    EXPECT_TRUE(shells.hasShells(key("claude:b")));
    // Neither wait may leave a timer behind, including the first, which was answered long before
    // its limit.
    EXPECT_EQ(f.fixture.sleeper.sleepers(), 0u);
}

// Values outside 0.15 to 0.85 are moved to the nearer end, so 0.05 becomes 0.15 and 0.95 becomes
// 0.85. The cases run on one window in this order, so 0.5005 is set while 0.5 is already kept, and
// 0.5 is what reads back.
TEST(ShellActions, KeepsTheShellFractionWithinItsRange) {
    ActionsFixture f;
    AppModel &window = f.window();
    struct Case {
        double set;
        double kept;
    } cases[] = {{0.05, 0.15}, {0.5, 0.5}, {0.5005, 0.5}, {0.95, 0.85}};
    for (const Case &c : cases) {
        window.shellActions().setShellFraction(c.set);
        EXPECT_DOUBLE_EQ(window.layout().shellFraction(), c.kept) << c.set;
    }
}

} // namespace
} // namespace corvane::ui
