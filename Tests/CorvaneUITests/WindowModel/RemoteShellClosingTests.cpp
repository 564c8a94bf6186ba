// Closing and stopping beside shells on another computer: each question names the programs of the
// shells it ends, which only that computer can tell.
#include "WindowModel/MachineFilesFixture.h"

#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

using testing::MachineFilesWindow;

// A window whose studio is connected, with a session there that has two shells beside it.
struct RemoteShellsWindow {
    MachineFilesWindow w;
    SessionSummary session = testing::SessionRow{.key = w.on("claude:r", w.studio)}.summary();
    std::vector<ExecutionID> shells;

    RemoteShellsWindow() {
        w.publish({{w.studio, true}});
        for (int n = 0; n < 2; ++n) {
            detach(testing::openShell(*w.f.runner.parts().shells, session.key()),
                   "a shell on a computer");
            w.f.settle();
        }
        for (const SessionShells::Shell &shell : w.f.runner.parts().shells->shells(session.key()))
            shells.push_back(shell.id());
    }
    // What runs in each shell, as the studio answers.
    void running(const std::vector<std::optional<std::string>> &programs) {
        std::lock_guard guard(w.f.runner.shells->lock);
        for (std::size_t n = 0; n < programs.size(); ++n)
            w.f.runner.shells->remotePrograms[shells.at(n)] = programs[n];
    }
    std::vector<ExecutionID> stopped() {
        std::lock_guard guard(w.f.runner.shells->lock);
        return w.f.runner.shells->stopped;
    }
};

TEST(RemoteShellClosing, ClosingOneShellNamesOnlyWhatRunsInThatShell) {
    struct Case {
        const char *what;
        std::vector<std::optional<std::string>> programs;
        std::optional<std::string> asked;
    } cases[] = {
        {"an idle shell whose sibling runs vim", {std::nullopt, "vim"}, std::nullopt},
        {"a shell that runs top beside one that runs vim",
         {"top", "vim"},
         "\u201ctop\u201d is running"},
    };
    for (const Case &c : cases) {
        RemoteShellsWindow r;
        ASSERT_EQ(r.shells.size(), 2u) << c.what;
        r.running(c.programs);
        ShellActions &actions = r.w.window->shellActions();
        actions.closeShell(r.shells[0]);
        r.w.f.settle();
        if (c.asked) {
            ASSERT_TRUE(actions.closingShells()) << c.what;
            EXPECT_EQ(actions.closingShells()->running(), *c.asked) << c.what;
            EXPECT_TRUE(r.stopped().empty()) << c.what;
        } else {
            EXPECT_FALSE(actions.closingShells()) << c.what;
            EXPECT_EQ(r.stopped(), std::vector<ExecutionID>{r.shells[0]}) << c.what;
        }
    }
}

// Once the computer is away its shells can't be reached: closing one of them, or the tab with
// them, sounds the window's beep and nothing else happens.
TEST(RemoteShellClosing, ClosingWhileTheComputerIsAwayBeepsAndEndsNothing) {
    RemoteShellsWindow r;
    ASSERT_EQ(r.shells.size(), 2u);
    r.w.publish({{r.w.studio, false}});
    AppModel &window = *r.w.window;
    const std::vector<std::pair<const char *, std::function<void()>>> closes{
        {"one shell", [&] { window.shellActions().closeShell(r.shells[0]); }},
        {"the tab with its shells", [&] { window.tabClosing().closeOrStop(r.session); }},
    };
    int expected = 0;
    for (const auto &[what, close] : closes) {
        close();
        r.w.f.settle();
        EXPECT_EQ(r.w.beeps, ++expected) << what;
        EXPECT_TRUE(r.stopped().empty()) << what;
        EXPECT_FALSE(window.shellActions().closingShells()) << what;
    }
    EXPECT_EQ(r.w.f.runner.parts().shells->shells(r.session.key()).size(), 2u);
}

TEST(RemoteShellClosing, StopFromTheMenuNamesTheProgramsOfTheRemoteShellsItEnds) {
    RemoteShellsWindow r;
    ASSERT_EQ(r.shells.size(), 2u);
    r.running({"vim", std::nullopt});
    AppModel &window = *r.w.window;
    r.w.show(r.session);
    ASSERT_TRUE(MenuCommands::run(window, "stop", {}));
    EXPECT_EQ(window.questions().stoppingSession()->key(), r.session.key());
    r.w.f.settle();
    EXPECT_EQ(window.questions().stoppingShellPrograms(), std::vector<std::string>{"vim"});
    EXPECT_NE(window.tabClosing().stopMessage().find(
                  "\u201cvim\u201d is running in its terminal, and stopping ends it too."),
              std::string::npos)
        << window.tabClosing().stopMessage();

    // A late answer for a question that was answered meanwhile is dropped.
    window.questions().setStoppingSession(std::nullopt);
    r.running({"top", std::nullopt});
    window.questions().setStoppingSession(r.session);
    window.questions().setStoppingSession(std::nullopt);
    r.w.f.settle();
    EXPECT_TRUE(window.questions().stoppingShellPrograms().empty());
}

// The question on screen keeps the words it opened with, so it opens once the computer has said
// what its shells run: from the menu bar and from the session's menu alike.
TEST(RemoteShellClosing, TheStopQuestionOnScreenNamesWhatTheRemoteShellsRun) {
    RemoteShellsWindow r;
    ASSERT_EQ(r.shells.size(), 2u);
    r.running({"vim", std::nullopt});
    AppModel &window = *r.w.window;
    r.w.show(r.session);
    std::vector<AlertSpec> asked;
    Park answered;
    auto asking = [&asked, &answered](AlertSpec spec) -> QCoro::Task<std::optional<int>> {
        asked.push_back(std::move(spec));
        co_await answered;
        co_return 1;
    };
    QObject owner;
    StopSessionQuestion::present(owner, {.ask = asking,
                                         .texts = ViewServices::sessionTexts(window),
                                         .questions = window.questions(),
                                         .tabClosing = window.tabClosing()});
    ASSERT_TRUE(MenuCommands::run(window, "stop", {}));
    r.w.f.settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().body.find(
                  "\u201cvim\u201d is running in its terminal, and stopping ends it too."),
              std::string::npos)
        << asked.front().body;
    answered.wake();
    r.w.f.settle();
    EXPECT_FALSE(window.questions().stoppingSession()) << "cancelled";
}

} // namespace
} // namespace corvane::ui
