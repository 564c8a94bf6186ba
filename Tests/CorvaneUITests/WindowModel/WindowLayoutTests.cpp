#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

using testing::local;

WindowState saved(const std::string &json) {
    return *WindowState::decoded(json);
}

TEST(WindowLayoutSettings, AppliesSavedWidthsAndSizesWithinTheirRanges) {
    struct Case {
        std::string json;
        double width;
        OverviewCardSize size;
    };
    const Case cases[] = {
        {R"({"recent":[],"sidebarVisible":true,"sidebarWidth":100})", 220,
         OverviewCardSize::medium},
        {R"({"recent":[],"sidebarVisible":true,"sidebarWidth":5000})", 720,
         OverviewCardSize::medium},
        {R"({"recent":[],"sidebarVisible":true,"sidebarWidth":400})", 400,
         OverviewCardSize::medium},
        {R"({"recent":[],"sidebarVisible":true,"overviewCardSize":4})", 320,
         OverviewCardSize::largest},
        {R"({"recent":[],"sidebarVisible":true,"overviewCardSize":7})", 320,
         OverviewCardSize::medium},
        {R"({"recent":[],"sidebarVisible":true,"overviewCardSize":-1})", 320,
         OverviewCardSize::medium},
    };
    WindowFixture fixture;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        auto window = fixture.makeWindow();
        window->layout().applySettings(saved(c.json));
        EXPECT_EQ(window->layout().sidebarWidth(), c.width);
        EXPECT_EQ(window->layout().overviewCardSize(), c.size);
    }
}

TEST(WindowLayoutSettings, LeavesWhatTheUserChangedInThisWindow) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    layout.setSidebarWidth(500, 5000);
    layout.setOverviewCardSize(OverviewCardSize::small);
    layout.setGroupFold(local("/mine"), true);
    layout.setEarlierProjectsOpen(true);
    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":false,"sidebarWidth":300,
        "overviewCardSize":3,"collapsedGroups":["/p"],"openEarlier":["/q"],
        "earlierProjectsOpen":false})"));
    EXPECT_FALSE(layout.sidebarVisible()); // the sidebar has no touched mark
    EXPECT_EQ(layout.sidebarWidth(), 500);
    EXPECT_EQ(layout.overviewCardSize(), OverviewCardSize::small);
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/mine"), true}}));
    EXPECT_TRUE(layout.openEarlier().empty());
    EXPECT_EQ(layout.earlierProjectsOpen(), true);
}

TEST(WindowLayoutSettings, ReplacesGroupFoldsWholeFromTheSavedLists) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();

    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true,
        "collapsedGroups":["/a","/b","corvane:no-project","file:///Users/a/p/","not a key"],
        "expandedGroups":["/b"],"openEarlier":["/c","::"],"earlierProjectsOpen":false})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/a"), false},
                                                               {local("/b"), true},
                                                               {local("corvane:no-project"), false},
                                                               {local("/Users/a/p"), false}}));
    EXPECT_EQ(layout.openEarlier(), std::set<ProjectKey>{local("/c")});
    EXPECT_EQ(layout.earlierProjectsOpen(), false);

    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true,"collapsedGroups":["/p"]})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/p"), false}}));

    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/p"), false}}));
}

TEST(WindowLayoutSettings, ReadsSavedGroupTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"corvane:no-project", "corvane:no-project"},
        {"file:///Users/a/p/", "/Users/a/p"},
        {"file:///Users/a/./p/../q", "/Users/a/q"},
        {"/plain/path", "/plain/path"},
        {"abcdef123456:/remote/p", "abcdef123456:/remote/p"},
        {"file:not a url %%", std::nullopt},
        {"relative", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto key = WindowLayout::groupKey(c.text);
        EXPECT_EQ(key ? std::optional<std::string>(key->rawValue()) : std::nullopt, c.key);
    }
}

TEST(WindowLayoutSizing, AddsTheRoomOfEachShownPane) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    bool editorBeside = false;
    bool shellsShowing = false;
    layout.editorOpenBeside = [&] { return editorBeside; };
    layout.frontShellsShowing = [&] { return shellsShowing; };

    layout.setSidebarVisible(false);
    EXPECT_EQ(layout.minimumWindowWidth(), 480);
    shellsShowing = true; // shells below take no width
    EXPECT_EQ(layout.minimumWindowWidth(), 480);
    layout.setSidebarVisible(true);
    layout.setFilePanelVisible(true);
    editorBeside = true;
    layout.setShellPlacement(WorkspacePlacement::beside);
    EXPECT_EQ(layout.minimumWindowWidth(), 1420);
}

TEST(WindowLayoutSizing, DrawsAndClampsTheSidebarInTheRoomLeft) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    layout.setFilePanelVisible(true); // minimum 860 with the sidebar
    EXPECT_EQ(layout.sidebarWidth(900), 260);
    EXPECT_EQ(layout.sidebarWidth(800), 220);
    EXPECT_EQ(layout.sidebarWidth(5000), 320);

    struct Case {
        double asked;
        double window;
        double stored;
    };
    const Case cases[] = {{100, 5000, 220}, {1000, 5000, 720}, {300, 890, 250}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        layout.setSidebarWidth(c.asked, c.window);
        EXPECT_EQ(layout.sidebarWidth(), c.stored);
    }
    EXPECT_TRUE(layout.sidebarWidthTouched());
}

TEST(WindowLayoutSizing, AskingForTheStoredWidthChangesNothing) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    window->layout().setSidebarWidth(320, 5000);
    EXPECT_FALSE(window->layout().sidebarWidthTouched());
    EXPECT_FALSE(window->saving().pendingState());
}

TEST(WindowLayoutFrames, AcknowledgesOnlyTheNewestArrangement) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    QSignalSpy requests(&layout, &WindowLayout::frameToArrangeChanged);
    FrameRect rect{0, 0, 1600, 900};
    layout.arrange(rect, std::nullopt, std::nullopt);
    layout.arrange(rect, std::nullopt, std::nullopt);
    EXPECT_EQ(requests.count(), 2); // the same rectangle still reaches the window
    layout.frameArranged(1);
    ASSERT_TRUE(layout.frameToArrange());
    EXPECT_EQ(layout.frameToArrange()->serial, 2);
    layout.frameArranged(2);
    EXPECT_FALSE(layout.frameToArrange());
}

TEST(WindowLayoutFrames, ArrangingNarrowHidesTheSidebarAndMovesPanesBelow) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    bool editorBeside = true;
    int editorMoves = 0;
    layout.editorOpenBeside = [&] { return editorBeside; };
    layout.putEditorBelow = [&] {
        ++editorMoves;
        editorBeside = false;
    };
    layout.frontShellsShowing = [] { return true; };
    layout.setFilePanelVisible(true);
    layout.setShellPlacement(WorkspacePlacement::beside);

    layout.arrange({0, 0, 600, 800}, std::nullopt, std::nullopt);
    EXPECT_FALSE(layout.filePanelVisible());
    EXPECT_FALSE(layout.sidebarVisible());
    EXPECT_EQ(editorMoves, 1);
    EXPECT_EQ(layout.shellPlacement(), WorkspacePlacement::below);

    layout.arrange({0, 0, 3000, 800}, std::nullopt, std::nullopt);
    EXPECT_FALSE(layout.sidebarVisible()); // a hidden sidebar is shown only when asked
    layout.arrange({0, 0, 3000, 800}, true, std::nullopt);
    EXPECT_TRUE(layout.sidebarVisible());

    PaneLayout restoring{false, true, WorkspacePlacement::below, WorkspacePlacement::beside};
    layout.arrange({0, 0, 600, 800}, std::nullopt, restoring);
    EXPECT_EQ(layout.paneLayout(), restoring);
}

TEST(WindowLayoutFrames, RecordsReportedFramesOnce) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    window->layout().windowFrameChanged("10 10 800 600 0 0 1920 1080");
    fixture.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(fixture.savedState("window")->frame, "10 10 800 600 0 0 1920 1080");
    window->layout().windowFrameChanged("10 10 800 600 0 0 1920 1080");
    EXPECT_FALSE(window->saving().pendingState());
}

TEST(WindowLayoutNotice, ClearsEachNoticeTwelveSecondsAfterItWasLastShown) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    using std::chrono::seconds;

    layout.showArrangementNotice("A");
    fixture.advance(seconds(5));
    layout.showArrangementNotice("B");
    fixture.advance(seconds(7)); // A's twelve seconds have passed
    EXPECT_EQ(layout.arrangementNotice(), "B");
    fixture.advance(seconds(5));
    EXPECT_FALSE(layout.arrangementNotice());

    layout.showArrangementNotice("A");
    fixture.advance(seconds(10));
    layout.showArrangementNotice("A");
    fixture.advance(seconds(10));
    EXPECT_EQ(layout.arrangementNotice(), "A");
    fixture.advance(seconds(2));
    EXPECT_FALSE(layout.arrangementNotice());

    layout.showArrangementNotice("C");
    layout.dismissArrangementNotice();
    EXPECT_FALSE(layout.arrangementNotice());
    fixture.advance(seconds(0));
    EXPECT_EQ(fixture.sleeper.sleepers(), 0u);
}

} // namespace
} // namespace corvane::ui
