/*
 * Drives one window's tab navigation through the model and checks what ends up in front, plus the
 * state that moves with it. Each test builds an ActionsFixture, lists or stores sessions in it,
 * takes a window from it and then calls the window's navigation. The fixture's openSessions is
 * shared between windows, while the front tab, the selection and the use order belong to the
 * window. Opening by key and starting a window finish later, so those tests settle the fixture
 * before they look. The last two tests cover folding, where a default applies until a fold has
 * been set.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::frontKey;
using testing::key;
using testing::SessionRow;

using testing::row;

// The list is a, b, elsewhere, c and the window's own tabs are a, b, c. Stepping back from c
// therefore lands on b, not on the session between them, and stepping on from c wraps to a.
// Without a usable front a step forward gives the first tab and a step back the last.
TEST(TabNavigation, StepsThroughThisWindowsTabsWrappingAndSkippingOtherWindows) {
    struct Case {
        const char *what;
        std::optional<std::string> front;
        int step;
        std::string opened;
    } cases[] = {
        {"next after the last", "claude:c", 1, "claude:a"},
        {"previous before the last", "claude:c", -1, "claude:b"},
        {"previous before the first", "claude:a", -1, "claude:c"},
        {"next without a front", std::nullopt, 1, "claude:a"},
        {"previous without a front", std::nullopt, -1, "claude:c"},
        {"next from a front that is no tab", "claude:other", 1, "claude:a"},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.fixture.openSessions.list(
            {row("claude:a"), row("claude:b"), row("claude:elsewhere"), row("claude:c")});
        // Showing the session under another window's id is what takes it out of this window's
        // tabs, although it stays in the shared list.
        WindowID other = WindowID::openingFor(key("claude:elsewhere"));
        f.fixture.openSessions.show(key("claude:elsewhere"), std::nullopt, other);
        AppModel &window = f.window();
        std::vector<std::string> tabs;
        for (const SessionSummary &tab : window.navigation().windowTabs())
            tabs.push_back(tab.key().rawValue());
        // Checked before the step: if the other window's session were still among the tabs, a
        // wrong landing would say nothing about the stepping itself.
        ASSERT_EQ(tabs, (std::vector<std::string>{"claude:a", "claude:b", "claude:c"})) << c.what;
        // The front is set directly, so it need not be a listed tab. The key claude:other is in no
        // list, which leaves the step without a position to start from.
        if (c.front)
            window.tabs().setOpenSession(row(*c.front));
        if (c.step > 0)
            window.navigation().selectNextTab();
        else
            window.navigation().selectPreviousTab();
        EXPECT_EQ(frontKey(window), c.opened) << c.what;
    }
}

TEST(TabNavigation, OpensRecentItemsByIndexIntoTheWholeList) {
    ActionsFixture f;
    f.fixture.openSessions.list({row("claude:a"), row("claude:b")});
    AppModel &window = f.window();
    // With two sessions listed the valid indexes are 0 and 1, so 2 is just past the end and -1
    // just before the start. Both must be ignored and leave the window without a front.
    window.navigation().openRecent(2);
    window.navigation().openRecent(-1);
    EXPECT_EQ(frontKey(window), "none");
    window.navigation().openRecent(1);
    EXPECT_EQ(frontKey(window), "claude:b");
    // Opening by index does more than change the front: the list selection becomes just that
    // session, and the session moves to the head of the use order.
    EXPECT_EQ(window.tabs().listSelection(), WindowTabs::KeySet{key("claude:b")});
    EXPECT_EQ(window.tabs().useOrder().front(), key("claude:b"));
}

TEST(TabNavigation, NextWaitingPrefersBlockedSessionsAndWraps) {
    // A run that asks for permission is blocked and outranks one that merely waits for input,
    // wherever the two stand in the list. In the first case d waits right after the front c, yet b
    // is opened because it asks.
    const ReportedActivity asks(SessionState::waitingForPermission(),
                                AttentionReason::permissionRequested());
    const ReportedActivity waits(SessionState::waitingForInput(), std::nullopt);
    const ReportedActivity works(SessionState::running(), std::nullopt);
    struct Case {
        const char *what;
        std::vector<std::optional<ReportedActivity>> activities; // runs a, b, c, d in list order
        std::string front;
        std::string opened;
    } cases[] = {
        {"blocked first, even before the front",
         {waits, asks, works, waits},
         "claude:c",
         "claude:b"},
        {"the next waiting after the front",
         {waits, works, std::nullopt, waits},
         "claude:a",
         "claude:d"},
        {"wraps to the first", {waits, works, std::nullopt, waits}, "claude:d", "claude:a"},
        {"working or silent runs never wait",
         {works, std::nullopt, works, works},
         "claude:a",
         "claude:a"},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        const char *keys[] = {"claude:a", "claude:b", "claude:c", "claude:d"};
        // The index ties each activity to its key, so each case needs four entries. An empty entry
        // records a run that has reported no activity, which must not count as waiting.
        for (int i = 0; i < 4; ++i)
            f.recordRun(keys[i], i + 1, i, std::nullopt, c.activities[static_cast<std::size_t>(i)]);
        f.fixture.openSessions.list(
            {row("claude:a"), row("claude:b"), row("claude:c"), row("claude:d")});
        AppModel &window = f.window();
        window.tabs().setOpenSession(row(c.front));
        window.navigation().openNextWaiting();
        EXPECT_EQ(frontKey(window), c.opened) << c.what;
    }
}

TEST(TabNavigation, ARemoteRunWaitsOnlyWhileItsComputerIsConnected) {
    ActionsFixture f;
    const ReportedActivity waits(SessionState::waitingForInput(), std::nullopt);
    // A session on another computer has that computer's id after an @ in its key. The key alone
    // ties the run to the computer whose connection is switched below.
    const std::string remote = "claude:r@" + testing::studio().rawValue();
    f.recordRun(remote, 1, 0, std::nullopt, waits);
    f.fixture.openSessions.list({row("claude:a"), row(remote)});
    AppModel &window = f.window();
    window.tabs().setOpenSession(row("claude:a"));
    // The run and its waiting report stay recorded; only the connection goes. The front staying on
    // claude:a shows that the report alone is not enough.
    f.runner.machines->connected.clear();
    window.navigation().openNextWaiting();
    EXPECT_EQ(frontKey(window), "claude:a");
    // Nothing else changes between the two calls, so the connection has to be looked at on each
    // call and not remembered from the first.
    f.runner.machines->connected.insert(testing::studio().rawValue());
    window.navigation().openNextWaiting();
    EXPECT_EQ(frontKey(window), remote);
}

TEST(TabNavigation, OpensByKeyFromTheStoreAndCollapsesTheSidebar) {
    ActionsFixture f;
    // The session is put in the store but not in the open list, so opening it has to find it by
    // key.
    f.fixture.addSession("claude:stored", "2024-03-01 10:00:00.000");
    AppModel &window = f.window();
    ASSERT_TRUE(window.layout().sidebarVisible());
    window.navigation().open(key("claude:unknown"), true);
    f.settle();
    EXPECT_EQ(frontKey(window), "none");
    EXPECT_TRUE(window.layout().sidebarVisible()) << "nothing changes for an unknown key";

    window.navigation().open(key("claude:stored"), true);
    f.settle();
    EXPECT_EQ(frontKey(window), "claude:stored");
    EXPECT_FALSE(window.layout().sidebarVisible());
    // Read back from the store, not from the window, to prove that the open was written. The exact
    // comparison relies on the fixture's clock giving the same time at both readings.
    auto stored = f.fixture.store.session(key("claude:stored"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lastOpenedAt(), f.fixture.clock->now()) << "the open is recorded";
}

// A window made for one session ("Open in New Window", the grid's new windows) opens it as a
// user's open by key: recorded, first in the window's use order, its terminal taking the
// keyboard, and the runner's survey told of the summary.
TEST(TabNavigation, AWindowOpenedForASessionOpensItAsOpeningByKeyDoes) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.recordRun("claude:a", 1);
    const auto stored = f.fixture.store.session(key("claude:a"));
    ASSERT_TRUE(stored);
    // The names must differ at first, or the last check of this test would pass without the survey
    // having learned anything.
    ASSERT_NE(f.runner.runner->lookup().running(key("claude:a"))->displayName,
              stored->displayName());

    // The id is derived from the session's key, and that is all the window is given to know what
    // to open. The opening itself happens after start, hence the settle before the checks.
    AppModel &window = f.window(WindowID::openingFor(key("claude:a")));
    window.start();
    f.settle();
    EXPECT_EQ(frontKey(window), "claude:a");
    EXPECT_FALSE(window.layout().sidebarVisible());
    EXPECT_EQ(f.fixture.store.session(key("claude:a"))->lastOpenedAt(), f.fixture.clock->now())
        << "the open is recorded";
    EXPECT_EQ(testing::texts(window.tabs().useOrder()), std::vector<std::string>{"claude:a"});
    EXPECT_EQ(window.tabs().terminalToFocus(), key("claude:a"));
    EXPECT_EQ(f.runner.runner->lookup().running(key("claude:a"))->displayName,
              stored->displayName())
        << "the runner's survey learned the session";
}

TEST(TabNavigation, VisibilityMarksTheWindowSeenOrUnseen) {
    ActionsFixture f;
    AppModel &window = f.window();
    // The set of unseen windows is shared and holds window ids, so a window must take out its own
    // id again when it becomes visible.
    window.navigation().windowVisibilityChanged(false);
    EXPECT_TRUE(f.fixture.openSessions.unseenWindows.contains(window.windowID()));
    window.navigation().windowVisibilityChanged(true);
    EXPECT_FALSE(f.fixture.openSessions.unseenWindows.contains(window.windowID()));
}

// Builds a group for a folder on this computer, with its rows in the order of the given keys.
ProjectGroup groupOf(const std::string &folder, std::vector<std::string> keys) {
    ProjectRef project{folder, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
    std::vector<SessionSummary> rows;
    for (const std::string &k : keys)
        rows.push_back(row(k));
    return ProjectGroup(project.key(), project, rows, std::nullopt);
}

TEST(TabNavigation, GroupsFoldUnlessSomethingInThemRunsIsInFrontOrWasUnfolded) {
    ActionsFixture f;
    f.recordRun("claude:running", 1);
    AppModel &window = f.window();
    window.tabs().setOpenSession(row("claude:front"));
    // Only this group has no reason to show unfolded: the second has a recorded run and the third
    // holds the front session.
    ProjectGroup quiet = groupOf("/quiet", {"claude:q"});
    ProjectGroup running = groupOf("/running", {"claude:running"});
    ProjectGroup front = groupOf("/front", {"claude:front"});
    EXPECT_TRUE(window.navigation().isCollapsed(quiet));
    EXPECT_FALSE(window.navigation().isCollapsed(running));
    EXPECT_FALSE(window.navigation().isCollapsed(front));

    // Unfolding what already shows unfolded stores nothing; the user's fold wins afterwards.
    window.navigation().setExpanded(true, running);
    EXPECT_FALSE(window.layout().foldsTouched());
    // This fold differs from what shows, so it is stored, and from then on it outweighs the run
    // that kept the group open.
    window.navigation().setExpanded(false, running);
    EXPECT_TRUE(window.layout().foldsTouched());
    EXPECT_TRUE(window.navigation().isCollapsed(running));
    window.navigation().setExpanded(true, quiet);
    EXPECT_FALSE(window.navigation().isCollapsed(quiet));
}

TEST(TabNavigation, TheSessionListUnfoldsByDefaultOnlyWithNoSessionsOpen) {
    ActionsFixture f;
    auto window = f.fixture.restoredWindow();
    EXPECT_TRUE(window->flags().isSessionListExpanded());
    window->flags().setSessionListExpanded(false); // set while none are open
    f.fixture.openSessions.list({row("claude:a")});
    EXPECT_FALSE(window->flags().isSessionListExpanded()) << "the default with sessions";
    f.fixture.openSessions.remove({key("claude:a")});
    EXPECT_FALSE(window->flags().isSessionListExpanded())
        << "the fold set with none open applies again";
    // With a session listed the default is folded, so reading true afterwards shows that the
    // user's choice replaces the default here too.
    f.fixture.openSessions.list({row("claude:a")});
    window->flags().setSessionListExpanded(true);
    EXPECT_TRUE(window->flags().isSessionListExpanded());
}

} // namespace
} // namespace corvane::ui
