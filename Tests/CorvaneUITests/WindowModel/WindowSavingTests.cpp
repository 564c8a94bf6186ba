/*
 * Follows a window's state on its way to the store and back. A layout change asks for a save, the
 * request becomes a pending state, and after 400 ms without another request that state is written
 * under the window's key; flushing and quitting skip the wait. Starting a window reads its row and
 * applies it, and requests made before that are held so that defaults cannot replace saved values.
 * The fixture's clock moves only through advance(), while settle() lets work already under way
 * finish, so tests using settle() alone show what happens without the delay.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::ui {
namespace {

using std::chrono::milliseconds;
using testing::WindowFixture;

using testing::local;

WindowID secondWindow() {
    return WindowID{*Uuid::parse("0a1b2c3d-0000-4000-8000-00000000abcd"), "claude:a"};
}
// Written out by hand rather than taken from stateKey(), so a change in the key's form shows up
// here. The UUID is upper case although the identifier above is parsed from lower case.
const std::string secondKey = "window.0A1B2C3D-0000-4000-8000-00000000ABCD";

TEST(WindowSaving, WritesOnceAfterTheQuietPeriodWithTheLastRequestsState) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    window->saveWindowState();
    fixture.advance(milliseconds(400));
    ASSERT_TRUE(fixture.saved("window"));

    window->layout().setSidebarVisible(false);
    fixture.advance(milliseconds(100));
    window->layout().setOverviewCardSize(OverviewCardSize::large);
    // This is 499 ms after the first change but only 399 ms after the second, so the row still
    // holds the old state: each request starts the quiet period again.
    fixture.advance(milliseconds(399));
    EXPECT_TRUE(fixture.savedState("window")->sidebarVisible);
    ASSERT_TRUE(window->saving().pendingState());

    // The last millisecond completes 400 ms from the second change, and the single write carries
    // both changes.
    fixture.advance(milliseconds(1));
    WindowState written = *fixture.savedState("window");
    EXPECT_FALSE(written.sidebarVisible);
    EXPECT_EQ(written.overviewCardSize, 2);
    EXPECT_FALSE(window->saving().pendingState());
}

TEST(WindowSaving, HoldsRequestsUntilTheRestoreEndsThenSavesOnce) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->layout().setSidebarVisible(false);
    window->layout().setOverviewCardSize(OverviewCardSize::small);
    // Before the restore a request leaves only a mark that a save is owed. No state is captured
    // yet, since it would be taken from a window that has not read its row.
    EXPECT_TRUE(window->saving().saveHeldOff());
    EXPECT_FALSE(window->saving().pendingState());

    window->start();
    fixture.settle();
    EXPECT_TRUE(window->saving().hasRestored());
    EXPECT_FALSE(window->saving().saveHeldOff());
    // Two held requests have become one pending state, and it still waits out the usual delay
    // before it is written.
    ASSERT_TRUE(window->saving().pendingState());
    fixture.advance(milliseconds(400));
    EXPECT_EQ(fixture.savedState("window")->overviewCardSize, 0);

    window->start(); // a second restore does nothing
    fixture.settle();
    EXPECT_FALSE(window->saving().pendingState());
}

TEST(WindowSaving, CapturesTheWindowsFields) {
    WindowFixture fixture;
    auto primary = fixture.restoredWindow();
    // Folds are set in the order c, b, a, and the earlier sections as z, y, so the sorted lists
    // expected below cannot come from insertion order. A false fold lands among the collapsed
    // groups and a true one among the expanded.
    primary->layout().setGroupFold(local("/c"), false);
    primary->layout().setGroupFold(local("/b"), true);
    primary->layout().setGroupFold(local("/a"), false);
    primary->layout().setEarlierOpen(local("/z"), true);
    primary->layout().setEarlierOpen(local("/y"), true);
    fixture.advance(milliseconds(400));
    WindowState state = *fixture.savedState("window");
    EXPECT_EQ(state.collapsedGroups, (std::vector<std::string>{"/a", "/c"}));
    EXPECT_EQ(state.expandedGroups, (std::vector<std::string>{"/b"}));
    EXPECT_EQ(state.openEarlier, (std::vector<std::string>{"/y", "/z"}));
    EXPECT_EQ(state.filters, WindowState::Filters(false));
    EXPECT_EQ(state.shells, (WindowState::ShellLayout{WorkspacePlacement::below, 0.4}));
    // The primary window writes these two lists even when they are empty. The second window below
    // leaves them out altogether, along with its font size, so present-but-empty and absent must
    // stay distinct.
    EXPECT_EQ(state.foreignViews, std::vector<std::string>{});
    EXPECT_EQ(state.unended, std::vector<WindowState::Unended>{});
    EXPECT_FALSE(state.earlierProjectsOpen);

    auto second = fixture.restoredWindow(secondWindow());
    second->saveWindowState();
    fixture.advance(milliseconds(400));
    WindowState secondState = *fixture.savedState(secondKey);
    EXPECT_TRUE(secondState.recent.empty());
    EXPECT_FALSE(secondState.terminalFontSize);
    EXPECT_FALSE(secondState.foreignViews);
    EXPECT_FALSE(secondState.unended);
}

TEST(WindowSaving, ATabWhoseRunOutlivesTheApplicationIsSavedWithItsRun) {
    testing::ActionsFixture f;
    f.recordRun("claude:a", 1);
    f.fixture.openSessions.list({testing::row("claude:a"), testing::row("claude:b")});
    AppModel &window = f.window();
    // Asks for the state directly, without a save or a delay. Session b is listed as well but has
    // no recorded run, so only a appears, paired with its execution.
    EXPECT_EQ(window.saving().currentWindowState().unended,
              (std::vector<WindowState::Unended>{{"claude:a", testing::executionID(1)}}));
}

TEST(WindowSaving, RemovesOnlyTheStateOfAWindowClosedForGood) {
    struct Case {
        const char *why;
        bool primary;
        bool terminating;
        bool kept;
    };
    // Only a secondary window closed while the application keeps running loses its row. Quitting
    // keeps it so the window can come back, and the primary window's row stays in either case
    // tested here as closed for the user.
    const Case cases[] = {
        {"secondary closed by the user", false, false, false},
        {"secondary open at quit", false, true, true},
        {"primary closed", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        WindowFixture fixture;
        WindowID id = c.primary ? WindowID::primary() : secondWindow();
        std::string key = WindowState::stateKey(id);
        fixture.putSaved(key, R"({"recent":[],"sidebarVisible":true})");
        auto window = fixture.restoredWindow(id);
        // Lets any write already due land first, so that the check afterwards sees the effect of
        // stop() alone.
        fixture.advance(milliseconds(400));
        // Must be set before stop(), which is where the row is either removed or kept.
        fixture.peers.terminating = c.terminating;
        window->stop();
        fixture.settle();
        EXPECT_EQ(fixture.saved(key).has_value(), c.kept);
    }
}

TEST(WindowSaving, FlushWritesWhatIsPendingAtOnceAndNothingElse) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    fixture.advance(milliseconds(400));
    // Emptying the row makes any later write visible: if the flush wrote without a pending state,
    // the row would be back.
    fixture.store.setUIState(std::nullopt, "window");

    window->saving().flushWindowState();
    fixture.settle();
    EXPECT_FALSE(fixture.saved("window"));

    window->layout().setSidebarVisible(false);
    window->saving().flushWindowState();
    // The clock does not move here, so the row can only have come from the flush and not from the
    // delayed write.
    fixture.settle();
    EXPECT_FALSE(window->saving().pendingState());
    EXPECT_FALSE(fixture.savedState("window")->sidebarVisible);

    fixture.store.setUIState(std::nullopt, "window");
    fixture.advance(milliseconds(400)); // the cancelled delayed write stays cancelled
    EXPECT_FALSE(fixture.saved("window"));
}

TEST(WindowSaving, SaveForQuitWritesAtOnceOnlyOnceRestored) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->layout().setSidebarVisible(false);
    // Nothing has been read yet, so even a quit save must hold back; otherwise an unrestored
    // window could replace a good row with its starting values.
    detach(window->saveForQuit(), "quit save");
    fixture.settle();
    EXPECT_FALSE(fixture.saved("window"));

    window->start();
    fixture.settle();
    window->layout().setOverviewCardSize(OverviewCardSize::larger);
    // After the restore the same call writes without the clock moving and leaves no pending state
    // behind.
    detach(window->saveForQuit(), "quit save");
    fixture.settle();
    EXPECT_FALSE(window->saving().pendingState());
    EXPECT_EQ(fixture.savedState("window")->overviewCardSize, 3);
}

TEST(WindowSaving, AStateThatCannotBeEncodedLeavesTheSavedRowAlone) {
    WindowFixture fixture;
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":true,"sidebarWidth":400})");
    auto window = fixture.restoredWindow();
    // JSON has no form for NaN, so encoding this state fails when the delay runs out.
    window->layout().setShellFraction(std::nan(""));
    fixture.advance(milliseconds(400));
    // The text is compared exactly. Even a rewrite with the same values would show, because
    // encoding gives the width as 400.0 rather than 400.
    EXPECT_EQ(*fixture.saved("window"),
              R"({"recent":[],"sidebarVisible":true,"sidebarWidth":400})");
}

TEST(WindowSavingRestore, KeepsARestoredShellFractionWithinItsRange) {
    struct Case {
        const char *fraction;
        // Values outside 0.15 to 0.85 move to the nearer end instead of being refused: 0.02
        // becomes 0.15 and 0.97 becomes 0.85, while 0.6 passes unchanged.
        double kept;
    } cases[] = {{"0.02", 0.15}, {"0.97", 0.85}, {"0.6", 0.6}};
    for (const Case &c : cases) {
        WindowFixture fixture;
        fixture.putSaved(
            "window", std::string(R"({"recent":[],"sidebarVisible":true,"shells":{"fraction":)") +
                          c.fraction + "}}");
        auto window = fixture.restoredWindow();
        EXPECT_DOUBLE_EQ(window->layout().shellFraction(), c.kept) << c.fraction;
    }
}

TEST(WindowSavingRestore, AppliesTheSavedLayoutAndFrame) {
    WindowFixture fixture;
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":false,"sidebarWidth":900,
        "frame":"1 2 3 4 0 0 1920 1080","shells":{"placement":"beside","fraction":0.25}})");
    auto window = fixture.restoredWindow();
    // A reference to the live layout, so the last check sees what frameRestored() changes.
    const WindowLayout &layout = window->layout();
    EXPECT_FALSE(layout.sidebarVisible());
    // The saved 900 is cut to the upper limit of 720.
    EXPECT_EQ(layout.sidebarWidth(), 720);
    EXPECT_EQ(layout.frameToRestore(), "1 2 3 4 0 0 1920 1080");
    EXPECT_EQ(layout.frame(), "1 2 3 4 0 0 1920 1080");
    EXPECT_TRUE(layout.placementKnown());
    EXPECT_EQ(layout.shellPlacement(), WorkspacePlacement::beside);
    EXPECT_EQ(layout.shellFraction(), 0.25);
    // Reporting the frame as restored clears the request, so it is not handed out a second time.
    window->layout().frameRestored();
    EXPECT_FALSE(layout.frameToRestore());
}

TEST(WindowSavingRestore, AnUndecodableStateRestoresAsIfNothingWasSaved) {
    WindowFixture fixture;
    // Without "recent" the whole row is refused, so its hidden sidebar is not picked up either.
    // Unlike a failed read, this counts as a finished restore, and later saves may replace the
    // row.
    fixture.putSaved("window", R"({"sidebarVisible":false})");
    auto window = fixture.restoredWindow();
    EXPECT_TRUE(window->layout().sidebarVisible());
    EXPECT_TRUE(window->saving().hasRestored());
    window->saveWindowState();
    fixture.advance(milliseconds(400));
    EXPECT_TRUE(fixture.savedState("window")); // the next save replaces it
}

TEST(WindowSavingRestore, AWindowOpenedForASessionWithNothingSavedOpensItCollapsed) {
    WindowFixture fixture;
    auto window = fixture.makeWindow(secondWindow());
    std::vector<std::string> opened;
    // The callback has to be in place before start(), because the restore is what calls it.
    window->saving().openCollapsing = [&](SessionKey key) { opened.push_back(key.rawValue()); };
    window->start();
    fixture.settle();
    EXPECT_EQ(opened, std::vector<std::string>{"claude:a"});

    WindowFixture invalid;
    // This text does not form a session key, so nothing is opened, yet the restore must still
    // finish or the window's saves would stay held.
    auto notAKey = invalid.makeWindow(WindowID{Uuid::random(), "not a key"});
    bool any = false;
    notAKey->saving().openCollapsing = [&](SessionKey) { any = true; };
    notAKey->start();
    invalid.settle();
    EXPECT_FALSE(any);
    EXPECT_TRUE(notAKey->saving().hasRestored());
}

// "Open in New Window": the new window, with nothing saved yet, shows the session it was
// opened for, with its sidebar folded away.
TEST(WindowSavingRestore, AWindowOpenedForASessionShowsItInFront) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2026-01-01T00:00:00Z");
    auto window = fixture.restoredWindow(secondWindow());
    ASSERT_TRUE(window->tabs().openSession());
    EXPECT_EQ(window->tabs().openSession()->key().rawValue(), "claude:a");
    EXPECT_FALSE(window->layout().sidebarVisible());
}

TEST(WindowSavingRestore, TakesThePlaceOfASavedWindowAndRemovesItsRow) {
    WindowFixture fixture;
    fixture.putSaved(secondKey, R"({"recent":["claude:x"],"sidebarVisible":false,
        "sidebarWidth":500,"openSession":"claude:a","terminalFontSize":20,"unended":[]})");
    fixture.putSaved("window", R"({"recent":["claude:mine"],"sidebarVisible":true,
        "terminalFontSize":13})");
    auto window = fixture.makeWindow();
    // Set before start(), since it decides which rows the restore reads.
    window->layout().setPlaceTaken(secondWindow());
    std::optional<WindowState> restored;
    // The state is taken by value, so the coroutine has its own copy. The lambda stands in for the
    // tab restore and records what it would be given.
    window->saving().restoreTabs = [&](WindowState state) -> QCoro::Task<> {
        restored = state;
        co_return;
    };
    window->start();
    fixture.settle();
    ASSERT_TRUE(restored);
    // The result is a mix of two rows: the open session, sidebar and width come from the window
    // whose place is taken, while recent sessions and font size stay those of the primary window's
    // own row. The taken row's "unended" list is not carried over.
    EXPECT_EQ(restored->openSession, "claude:a");
    EXPECT_FALSE(restored->sidebarVisible);
    EXPECT_EQ(restored->sidebarWidth, 500);
    EXPECT_EQ(restored->recent, std::vector<std::string>{"claude:mine"});
    EXPECT_EQ(restored->terminalFontSize, 13);
    EXPECT_FALSE(restored->unended);
    // The taken row must go, or the same window would be saved under two keys.
    EXPECT_FALSE(fixture.saved(secondKey));
    EXPECT_EQ(window->layout().sidebarWidth(), 500);
}

TEST(WindowSavingRestore, ATakenPlaceOpenedForASessionWithNothingSavedShowsThatSession) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    window->layout().setPlaceTaken(secondWindow());
    std::optional<WindowState> restored;
    window->saving().restoreTabs = [&](WindowState state) -> QCoro::Task<> {
        restored = state;
        co_return;
    };
    window->start();
    fixture.settle();
    ASSERT_TRUE(restored);
    // Neither key has a row, so the session comes from the taken window's identifier, and the
    // sidebar is hidden as for a new window opened on a session.
    EXPECT_EQ(restored->openSession, "claude:a");
    EXPECT_FALSE(window->layout().sidebarVisible());
}

// A store error while reading must not let a later save replace the row that still holds the
// window's state: saving waits until a read goes through, and that read is then restored.
TEST(WindowSavingRestore, ATransientReadErrorNeverOverwritesTheIntactRow) {
    WindowFixture fixture;
    const std::string intact =
        R"({"recent":[],"sidebarVisible":true,"sidebarWidth":500,"overviewCardSize":4})";
    fixture.putSaved("window", intact);
    fixture.breakUIState();
    auto window = fixture.restoredWindow();
    // The restore counts as ended even though the read failed, so this flag alone does not mean
    // that saving is allowed.
    EXPECT_TRUE(window->saving().hasRestored());
    EXPECT_EQ(window->layout().sidebarWidth(), 320); // nothing applied
    fixture.mendUIState();

    // The store works again, but no read has succeeded since, so neither the quit save nor
    // stopping the window may write.
    detach(window->saveForQuit(), "quit save");
    window->stopWindow();
    fixture.advance(milliseconds(400));
    EXPECT_EQ(*fixture.saved("window"), intact);

    // The next change reads the row again, restores it and only then saves.
    window->layout().setOverviewCardSize(OverviewCardSize::small);
    // Settling without moving the clock is enough for the second read: the width becomes 500
    // before the delayed save is due.
    fixture.settle();
    EXPECT_EQ(window->layout().sidebarWidth(), 500);
    EXPECT_EQ(window->layout().overviewCardSize(), OverviewCardSize::small); // the user's choice
    fixture.advance(milliseconds(400));
    WindowState saved = *fixture.savedState("window");
    // The width comes from the row and the card size from the change, so the new row loses
    // neither: the saved 4 gives way to 0.
    EXPECT_EQ(saved.sidebarWidth, 500);
    EXPECT_EQ(saved.overviewCardSize, 0);
}

TEST(WindowSavingRestore, ReadsAgainWhileTheStoreStaysBroken) {
    WindowFixture fixture;
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":false})");
    fixture.breakUIState();
    auto window = fixture.restoredWindow();
    window->layout().setOverviewCardSize(OverviewCardSize::small);
    fixture.advance(milliseconds(400));
    // The full delay has passed, but the second read failed too, so the request is still held and
    // nothing is applied.
    EXPECT_TRUE(window->saving().saveHeldOff());
    EXPECT_TRUE(window->layout().sidebarVisible());
    fixture.mendUIState();
    window->layout().setOverviewCardSize(OverviewCardSize::large);
    fixture.advance(milliseconds(400));
    EXPECT_FALSE(window->saving().saveHeldOff());
    EXPECT_FALSE(window->layout().sidebarVisible());
    // The last change wins over the earlier small size, while the hidden sidebar still came from
    // the row.
    EXPECT_EQ(fixture.savedState("window")->overviewCardSize, 2);
}

TEST(WindowSavingRestore, AWindowClosedWhileRestoringIsLeftAlone) {
    WindowFixture fixture;
    fixture.putSaved("window", R"({"recent":[],"sidebarVisible":false})");
    auto window = fixture.makeWindow();
    window->start();
    window.reset(); // closed while the store read is under way
    // The read finishes after the window is gone, so whatever resumes then must not use the window
    // or write a row.
    fixture.settle();
    EXPECT_EQ(*fixture.saved("window"), R"({"recent":[],"sidebarVisible":false})");
}

} // namespace
} // namespace corvane::ui
