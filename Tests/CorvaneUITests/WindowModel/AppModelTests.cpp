/*
 * Checks how a window's model loads, keeps and reports its state, using a fixture that supplies
 * the store, the open list and the clock. Each test builds a window with makeWindow, or with
 * restoredWindow where saved state matters, then changes the tabs, filter, layout or the shared
 * open list. Results that arrive later are read only after the fixture has settled, its time has
 * been advanced or the event loop has been drained. The last two tests count the signals sent for
 * menu changes, so there the point at which the loop runs is part of what is checked.
 */
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using std::chrono::milliseconds;
using testing::SessionRow;
using testing::WindowFixture;

using testing::key;

TEST(AppModel, MakesItsThreeListQueriesWithTheirFilters) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    const SessionFilter browser = window->browser().filter();
    EXPECT_FALSE(browser.userProjectMembers);
    EXPECT_FALSE(browser.showArchived);
    EXPECT_FALSE(browser.includeUnlisted);
    EXPECT_TRUE(browser.pinnedFirst);
    EXPECT_EQ(browser.sort, SessionFilter::Sort::created);
    EXPECT_EQ(browser.providers.size(), 2u);
    EXPECT_FALSE(browser.limit);
    const SessionFilter members = window->projectMembers().filter();
    EXPECT_TRUE(members.userProjectMembers);
    EXPECT_TRUE(members.showArchived);
    const SessionFilter probe = window->archivedProbe().filter();
    EXPECT_TRUE(probe.archivedOnly);
    // With archived sessions only and at most one row, the result can tell whether one exists, but
    // not how many.
    EXPECT_EQ(probe.limit, 1);

    EXPECT_FALSE(window->browser().isRunning());
    window->start();
    fixture.settle();
    EXPECT_TRUE(window->browser().isRunning());
    // The other two start once the first list arrives from the observation's own thread.
    EXPECT_TRUE(fixture.waitFor([&] {
        return window->projectMembers().isRunning() && window->archivedProbe().isRunning();
    }));
    // No settling follows, so the browser list must have stopped by the time this call returns.
    window->stop();
    EXPECT_FALSE(window->browser().isRunning());
}

TEST(AppModel, ThePrimaryWindowSavesTheOpenTabs) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a", .name = "First"}.summary(),
                               SessionRow{.key = "codex:b", .name = "Second"}.summary()});
    // Only codex:b is marked, with a known execution. That mark is what the saved state must carry
    // as its single unended entry; claude:a, open as well, must add none.
    fixture.openSessions.markProcessLost(
        {{key("codex:b"), OpenSessions::LostProcess{
                              ExecutionID(*Uuid::parse("0a1b2c3d-0000-4000-8000-00000000abcd"))}}});
    auto primary = fixture.restoredWindow();
    primary->tabs().setOpenSession(SessionRow{.key = "codex:b"}.summary());
    primary->saveWindowState();
    fixture.advance(milliseconds(400));
    WindowState state = *fixture.savedState("window");
    EXPECT_EQ(state.openSession, "codex:b");
    EXPECT_EQ(state.recent, (std::vector<std::string>{"claude:a", "codex:b"}));
    EXPECT_EQ(state.foreignViews, std::vector<std::string>{});
    ASSERT_TRUE(state.unended);
    ASSERT_EQ(state.unended->size(), 1u);
    EXPECT_EQ((*state.unended)[0].tab, "codex:b");
    // The ID was parsed from lowercase text and is compared in uppercase, so the check depends on
    // its value and not on the spelling it was given.
    EXPECT_EQ((*state.unended)[0].execution->rawValue.uppercaseText(),
              "0A1B2C3D-0000-4000-8000-00000000ABCD");

    // A change of the open list is saved by the primary window.
    fixture.openSessions.remove({key("claude:a")});
    // Nothing calls saveWindowState this time: the removal alone has to lead to the save, which is
    // looked for once 400 ms have passed.
    fixture.advance(milliseconds(400));
    EXPECT_EQ(fixture.savedState("window")->recent, std::vector<std::string>{"codex:b"});
}

TEST(AppModel, TheListFilterFollowsTheSavedStateUnlessTheUserChangedIt) {
    WindowFixture fixture;
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":true,
        "filters":{"showArchived":true}})");
    auto window = fixture.restoredWindow();
    EXPECT_TRUE(window->browser().filter().showArchived);
    // Starting from the default filter and changing one field makes the comparison cover the rest
    // too: restoring showArchived must leave every other setting at its default.
    SessionFilter expected = AppModel::browserFilter();
    expected.showArchived = true;
    EXPECT_EQ(window->browser().filter(), expected);
    window->saveWindowState();
    fixture.advance(milliseconds(400));
    EXPECT_EQ(fixture.savedState("window")->filters, WindowState::Filters(true));

    // A second fixture keeps the first window's save and open list out of this half.
    WindowFixture touched;
    touched.putSaved("window", R"({"recent":[],"sidebarVisible":true,
        "filters":{"showArchived":true}})");
    auto mine = touched.makeWindow();
    SessionFilter shown = AppModel::browserFilter();
    shown.pinnedFirst = false;
    // The filter is changed before start, so the saved one is read afterwards and must not replace
    // it.
    mine->setFilter(shown);
    mine->start();
    touched.settle();
    // The whole filter is compared: the user changed only pinnedFirst, yet the saved showArchived
    // is not merged in either.
    EXPECT_EQ(mine->browser().filter(), shown);
}

// The saved front comes back as the front, previewed as when it was opened, and the list shows
// it selected.
TEST(AppModel, TheRestoredFrontSessionIsPreviewed) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
    // The recent list is empty, so the tab in front can come only from the openSession entry.
    fixture.putSaved("window", R"({"openSession":"claude:a","recent":[],"sidebarVisible":true})");
    auto window = fixture.restoredWindow();
    ASSERT_TRUE(window->tabs().openSession());
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:a"));
    EXPECT_EQ(window->preview().previewedSession(), key("claude:a"));
    EXPECT_EQ(window->tabs().listSelection(), WindowTabs::KeySet{key("claude:a")});
}

TEST(AppModel, StoppingAWindowTellsTheOpenList) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary()});
    WindowID second = WindowID::openingFor(key("claude:a"));
    auto window = fixture.restoredWindow(second);
    fixture.openSessions.show(key("claude:a"), std::nullopt, second);
    // Without this check the last expectation would also pass if the window had never been
    // recorded as showing the session.
    ASSERT_EQ(fixture.openSessions.windowShowing(key("claude:a")), second);
    window->stop();
    EXPECT_FALSE(fixture.openSessions.windowShowing(key("claude:a")));
}

TEST(AppModelMenuState, FollowsWhatItWasComputedFrom) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_FALSE(window->menuState().hasRunner);
    EXPECT_TRUE(window->menuState().sidebarVisible);
    EXPECT_FALSE(window->menuState().overview.canShow);

    // The spy is attached before the changes, and the loop does not run until all of them are
    // made: the sidebar, the open list and the front tab.
    QSignalSpy changes(window.get(), &AppModel::menuStateChanged);
    window->layout().setSidebarVisible(false);
    fixture.openSessions.list({SessionRow{.key = "claude:a", .name = "First"}.summary(),
                               SessionRow{.key = "claude:b", .name = "Second"}.summary()});
    window->tabs().setOpenSession(SessionRow{.key = "claude:a", .name = "First"}.summary());
    EventLoop::drain();
    EXPECT_EQ(changes.count(), 1); // folded into one recomputation
    const MenuState &state = window->menuState();
    EXPECT_FALSE(state.sidebarVisible);
    EXPECT_EQ(state.recentNames, (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(state.overview.canShow);
    ASSERT_TRUE(state.openSession);
    EXPECT_FALSE(state.openSessionIsLive); // no runner
    EXPECT_FALSE(state.hasSessionWaitingForPerson);

    // A change the menus do not show tells nobody.
    window->tabs().setOpenSession(
        SessionRow{.key = "claude:a", .lastActivity = 99, .name = "First"}.summary());
    EventLoop::drain();
    // The spy is never cleared, so a count of 1 is still the earlier signal and means that no
    // second one came.
    EXPECT_EQ(changes.count(), 1);
}

TEST(AppModelMenuState, StopsTrackingWithItsWindow) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    QSignalSpy changes(window.get(), &AppModel::menuStateChanged);
    // The loop is not run after this change, which leaves the recomputation pending when the
    // window is destroyed.
    window->layout().setSidebarVisible(false);
    window.reset();
    EventLoop::drain(); // the pending recomputation finds no window
    EXPECT_EQ(changes.count(), 0) << "a window that went tells nobody of its menus";
}

} // namespace
} // namespace corvane::ui
