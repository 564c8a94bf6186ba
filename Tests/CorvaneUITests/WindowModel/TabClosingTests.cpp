/*
 * Checks how tabs are closed, how running agents are stopped and which tab comes to the front
 * afterwards. Closing goes through TabClosing, which drops a tab or, if it is pinned, puts it
 * away; stopping first hangs up the run and waits for its exit before the tab goes. The fixture's
 * runner, process log and open sessions are shared state that a test prepares before acting. Exits
 * are posted by the test itself, so it can look at the window while a stop is still pending.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::frontKey;
using testing::key;
using testing::SessionRow;

using testing::row;

// A tab is kept by a pin, by a run or by waiting for its server, and any one of these is enough to
// refuse the close.
TEST(TabClosing, OnlyATabThatNothingKeepsIsDropped) {
    ActionsFixture f;
    f.recordRun("claude:running", 1);
    f.fixture.openSessions.list({row("claude:plain"), row("claude:pinned", true),
                                 row("claude:running"), row("claude:waiting")});
    f.fixture.openSessions.awaitServer({key("claude:waiting")});
    AppModel &window = f.window();
    struct Case {
        const char *key;
        bool pinned;
        bool canClose;
    } cases[] = {{"claude:plain", false, true},
                 {"claude:pinned", true, false},
                 {"claude:running", false, false},
                 {"claude:waiting", false, false}};
    for (const Case &c : cases)
        EXPECT_EQ(window.tabClosing().canClose(row(c.key, c.pinned)), c.canClose) << c.key;
}

// Both ways of closing take the tab out of the order of use, and the tab used most recently before
// it becomes the front. They differ in whether the tab stays among the open ones.
TEST(TabClosing, ClosingDropsOrPutsAwayAndTheLastUsedTabComesToTheFront) {
    ActionsFixture f;
    f.fixture.openSessions.list({row("claude:a"), row("claude:b"), row("claude:pinned", true)});
    AppModel &window = f.window();
    // Opened in this order, the tabs rank b, pinned, a from most to least recently used, which is
    // the order in which the front falls back below.
    for (const char *k : {"claude:a", "claude:pinned", "claude:b"})
        window.navigation().open(key(k), false);
    ASSERT_EQ(frontKey(window), "claude:b");

    window.tabClosing().closeOpenSession();
    EXPECT_EQ(f.openKeys(), (std::vector<std::string>{"claude:pinned", "claude:a"}));
    EXPECT_EQ(frontKey(window), "claude:pinned");

    window.tabClosing().close(row("claude:pinned", true));
    EXPECT_EQ(f.openKeys(), (std::vector<std::string>{"claude:pinned", "claude:a"}))
        << "a pinned tab is put away, not dropped";
    // The pinned tab is still open but no longer counts as used, so it cannot come back to the
    // front by itself.
    EXPECT_EQ(window.tabs().useOrder(), std::vector<SessionKey>{key("claude:a")});
    EXPECT_EQ(frontKey(window), "claude:a");
}

// Only claude:b has nothing to keep it. The others stay because one is the tab asked for and the
// rest are pinned, running, waiting or shown in another window.
TEST(TabClosing, ClosingTheOthersLeavesWhatSomethingKeeps) {
    ActionsFixture f;
    f.recordRun("claude:running", 1);
    f.fixture.openSessions.list({row("claude:a"), row("claude:b"), row("claude:pinned", true),
                                 row("claude:running"), row("claude:waiting"),
                                 row("claude:elsewhere")});
    f.fixture.openSessions.awaitServer({key("claude:waiting")});
    f.fixture.openSessions.show(key("claude:elsewhere"), std::nullopt,
                                WindowID::openingFor(key("claude:elsewhere")));
    AppModel &window = f.window();
    // The tab about to be dropped is put in front, so the close must also bring the remaining
    // claude:a forward.
    window.navigation().open(key("claude:b"), false);

    window.tabClosing().closeOtherSessions(row("claude:a"));
    // Sorted because only the set of remaining tabs matters here, not their order.
    auto keys = f.openKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"claude:a", "claude:elsewhere", "claude:pinned",
                                              "claude:running", "claude:waiting"}));
    EXPECT_EQ(frontKey(window), "claude:a");
}

// However the front is given up, a follower of the tabs' front is told so, with the front it
// left; the preview and the list selection follow the tab that takes its place.
TEST(WindowFront, EveryWayOfGivingUpTheFrontIsAHandOverItsFollowersSee) {
    const std::string remote = "claude:r@" + testing::studio().rawValue();
    const WindowID elsewhere = WindowID::openingFor(key("claude:z"));
    struct Case {
        const char *what;
        // This tab is opened first and the front after it, so it is the one to return to when the
        // front is given up.
        std::string before;
        std::string front;
        std::function<void(ActionsFixture &, AppModel &)> giveUp;
    } cases[] = {
        {"closing it", "claude:a", "claude:b",
         [](ActionsFixture &, AppModel &window) { window.tabClosing().close(row("claude:b")); }},
        {"putting a pinned tab away", "claude:a", "claude:pinned",
         [](ActionsFixture &, AppModel &window) {
             window.tabClosing().close(row("claude:pinned", true));
         }},
        {"closing the others for a tab another window shows", "claude:pinned", "claude:b",
         [&](ActionsFixture &f, AppModel &window) {
             // Another window shows claude:e, so this window cannot take it as its front and must
             // fall back. The tab to fall back on is the pinned one here, since a plain one would
             // be dropped together with the front.
             f.fixture.openSessions.show(key("claude:e"), std::nullopt, elsewhere);
             window.tabClosing().closeOtherSessions(row("claude:e"));
         }},
        {"its tab moving to a key another window shows", "claude:a", "claude:b",
         [&](ActionsFixture &f, AppModel &window) {
             f.fixture.openSessions.show(key("claude:e"), std::nullopt, elsewhere);
             // The front tab is told that its session now goes by the key claude:e. As another
             // window shows that key, this window lets go of the tab and returns to claude:a.
             window.front().follow(key("claude:b"), row("claude:e"));
         }},
        {"its computer removed", "claude:a", remote,
         [](ActionsFixture &, AppModel &window) {
             // The front's key names this computer, so its tab cannot stay once the computer is
             // removed.
             window.machines().machineRemoved(testing::studio());
         }},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, because giving up the front changes tabs, pins put away and
        // the order of use.
        ActionsFixture f;
        f.fixture.openSessions.list({row("claude:a"), row("claude:b"), row("claude:pinned", true),
                                     row("claude:e"), row(remote)});
        AppModel &window = f.window();
        WindowTabs &tabs = window.tabs();
        window.navigation().open(key(c.before), false);
        window.navigation().open(key(c.front), false);
        ASSERT_EQ(frontKey(window), c.front) << c.what;
        std::vector<std::pair<std::string, std::string>> handOvers;
        // Connected after both tabs were opened, so those changes are not recorded. Only a change
        // marked as given up counts, and the tab that was left is read from previousOpenSession
        // during the signal.
        QObject::connect(&tabs, &WindowTabs::openSessionChanged, [&] {
            if (tabs.frontCause() == WindowTabs::FrontCause::givenUp)
                handOvers.emplace_back(tabs.previousOpenSession()->key().rawValue(),
                                       frontKey(window));
        });
        c.giveUp(f, window);
        f.settle();
        // Exactly one hand-over, straight from the old front to the next. A step through an empty
        // front or a second signal would add an entry and fail.
        EXPECT_EQ(handOvers,
                  (std::vector<std::pair<std::string, std::string>>{{c.front, c.before}}))
            << c.what;
        EXPECT_EQ(window.preview().previewedSession(), key(c.before)) << c.what;
        EXPECT_EQ(tabs.listSelection(), WindowTabs::KeySet{key(c.before)}) << c.what;
    }
}

// closeOrStop has nothing to stop in either tab, and neither may be dropped.
TEST(TabClosing, APinnedTabThatDoesNotRunStaysAndAWaitingOneBeeps) {
    ActionsFixture f;
    f.fixture.openSessions.list({row("claude:pinned", true), row("claude:waiting")});
    f.fixture.openSessions.awaitServer({key("claude:waiting")});
    AppModel &window = f.window();
    QSignalSpy beeps(&window.tabClosing(), &TabClosing::beeped);
    window.tabClosing().closeOrStop(row("claude:pinned", true));
    window.tabClosing().closeOrStop(row("claude:waiting"));
    f.settle();
    EXPECT_EQ(f.openKeys(), (std::vector<std::string>{"claude:pinned", "claude:waiting"}));
    // Two refusals but one beep: the pinned tab stays silently, and the waiting one is what
    // sounds.
    EXPECT_EQ(beeps.count(), 1);
}

TEST(TabClosing, StoppingEndsTheRunClosesItsTabAndPostsANotice) {
    ActionsFixture f;
    f.runner.runner->start();
    f.settle();
    f.recordRun("claude:a", 1);
    f.fixture.openSessions.list({row("claude:a"), row("claude:b")});
    AppModel &window = f.window();
    // claude:b is opened first so that it is the last used tab once claude:a is gone.
    window.navigation().open(key("claude:b"), false);
    window.navigation().open(key("claude:a"), false);

    window.tabClosing().stopProcess(row("claude:a"));
    f.settle();
    EXPECT_TRUE(f.runner.processes->log.has("hang up " + testing::executionID(1).description()));
    EXPECT_EQ(f.openKeys().size(), 2u) << "nothing closes before the run ends";
    // The hang-up was only logged, so the run ends when this exit is posted. Until then the
    // session counts as running and its tab must stay.
    f.runner.post(
        core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::signalled(15))));
    f.runner.advance(std::chrono::milliseconds(50));
    f.settle();

    EXPECT_EQ(f.openKeys(), std::vector<std::string>{"claude:b"});
    EXPECT_EQ(frontKey(window), "claude:b");
    EXPECT_FALSE(f.runner.parts().lookup->running(key("claude:a")));
    ASSERT_TRUE(window.tabClosing().stopNotices().latest());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the notice and leaves any text after it free.
    EXPECT_EQ(
        window.tabClosing().stopNotices().latest()->text.rfind("Stopped \u201cclaude:a\u201d.", 0),
        0u)
        << window.tabClosing().stopNotices().latest()->text;
}

// The message has two parts: an opening that depends on whether this is the explaining question,
// and a sentence about the terminal that is added only when programs run there.
TEST(TabClosing, TheStopQuestionSaysWhatStoppingEnds) {
    ActionsFixture f;
    AppModel &window = f.window(WindowID::primary(), false);
    window.questions().setStoppingSession(row("claude:a"));
    // The flag is read from the window rather than assumed, so the test holds for either opening.
    const bool explains = window.questions().stoppingExplains();
    const std::string opening =
        explains ? "This ends the agent's process, not just its current reply. What the agent is "
                   "in the middle of is lost."
                 : "The conversation is kept and can be resumed. What the agent is part-way "
                   "through is not.";
    EXPECT_EQ(window.tabClosing().stopMessage(), opening);
    window.questions().setStoppingShellPrograms({"vim"});
    EXPECT_EQ(window.tabClosing().stopMessage(),
              opening + " \u201cvim\u201d is running in its terminal, and stopping ends it too.");
    // False declines the stop. The question must be taken down all the same.
    window.tabClosing().answerStopQuestion(*window.questions().stoppingTarget(), false);
    EXPECT_FALSE(window.questions().stoppingSession());
}

// The explanation counts as given once the question is answered, even with a no, so the second
// question is the short one.
TEST(TabClosing, AnsweringTheExplainingStopQuestionIsRemembered) {
    ActionsFixture f;
    DefaultsStore defaults(f.fixture.folder.filePath("defaults.json").toStdString());
    // Declared before the window that uses it and after the defaults it points to, so that
    // destruction in reverse order leaves no pointer dangling.
    FirstStop firstStop(&defaults);
    WindowContext context = f.context(false);
    context.firstStop = &firstStop;
    AppModel window(WindowID::primary(), context);
    window.questions().setStoppingSession(row("claude:a"));
    ASSERT_TRUE(window.questions().stoppingExplains());
    window.tabClosing().answerStopQuestion(*window.questions().stoppingTarget(), false);
    EXPECT_TRUE(firstStop.hasExplained());
    window.questions().setStoppingSession(row("claude:a"));
    EXPECT_FALSE(window.questions().stoppingExplains()) << "the next question only asks";
}

// A stop acts on the run it was asked for: when another run of the session took its place while
// the survey was read again or while the question waited for its answer, that run goes on and
// the window beeps.
TEST(TabClosing, AStopLeavesARunThatCameInThePlaceOfTheOneAskedFor) {
    enum class Asked { closeButton, question };
    struct Case {
        const char *what;
        Asked asked;
        bool replaced;
    } cases[] = {
        {"the close button, the run kept", Asked::closeButton, false},
        {"the close button, replaced during the survey", Asked::closeButton, true},
        {"the question, the run kept", Asked::question, false},
        {"the question, replaced while it was up", Asked::question, true},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.runner.runner->start();
        f.settle();
        f.recordRun("claude:a", 1);
        f.fixture.openSessions.list({row("claude:a")});
        AppModel &window = f.window();
        QSignalSpy beeps(&window.tabClosing(), &TabClosing::beeped);
        if (c.asked == Asked::closeButton) {
            window.tabClosing().closeOrStop(row("claude:a"));
        } else {
            window.questions().setStoppingSession(row("claude:a"));
            f.settle();
        }
        // The moment differs by case. For the close button nothing has been settled yet, so the
        // new run arrives while the survey is being read; for the question the settle above has
        // already put it up for run 1.
        if (c.replaced)
            f.runner.record("claude:a", testing::execution(3));
        f.settle();
        if (c.asked == Asked::question) {
            ASSERT_TRUE(window.questions().stoppingTarget()) << c.what;
            // True asks for the stop, and the target passed along is the one noted with the
            // question. That lets the answer be matched against the run that is there now.
            window.tabClosing().answerStopQuestion(*window.questions().stoppingTarget(), true);
            f.settle();
        }

        const std::string first = "hang up " + testing::executionID(1).description();
        const std::string second = "hang up " + testing::executionID(3).description();
        // Run 3 must not be hung up in any case, and where nothing was replaced it does not exist.
        EXPECT_FALSE(f.runner.processes->log.has(second)) << c.what;
        EXPECT_EQ(beeps.count(), c.replaced ? 1 : 0) << c.what;
        // After a replacement both ways end alike: no question is left and the session is still
        // live. With the run kept they differ, as the answered question hangs up run 1 while the
        // close button has only asked so far.
        if (c.replaced) {
            EXPECT_FALSE(window.questions().stoppingSession()) << c.what << ": nothing asked";
            EXPECT_TRUE(f.runner.parts().lookup->isLive(key("claude:a"))) << c.what;
        } else if (c.asked == Asked::question) {
            EXPECT_TRUE(f.runner.processes->log.has(first)) << c.what;
        } else {
            EXPECT_TRUE(window.questions().stoppingSession()) << c.what << ": asked first";
        }
    }
}

// The wait for the exit outlives the window that asked for it. The run must still be cleared from
// the lookup when it ends, with no tab model left to do it.
TEST(TabClosing, AWindowClosedWhileTheRunStopsLetsTheRunGo) {
    ActionsFixture f;
    f.runner.runner->start();
    f.settle();
    f.recordRun("claude:a", 1);
    f.fixture.openSessions.list({row("claude:a")});
    AppModel &window = f.window();
    window.navigation().open(key("claude:a"), false);
    window.tabClosing().stopProcess(row("claude:a"));
    f.settle();
    // The hang-up has been sent by the settle above but no exit has come, so the stop is pending.
    // The window reference must not be used from here on.
    f.windows.clear(); // closed while the stop is awaited
    f.runner.post(
        core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::signalled(15))));
    f.runner.advance(std::chrono::milliseconds(50));
    f.settle();
    EXPECT_TRUE(f.runner.processes->log.has("hang up " + testing::executionID(1).description()));
    EXPECT_FALSE(f.runner.parts().lookup->running(key("claude:a"))) << "the ended run is not kept";
}

} // namespace
} // namespace corvane::ui
