/*
 * Checks how a window's layout applies saved settings, sizes its panes, arranges its frame and
 * times its notice. The settings tests decode a JSON text and hand it straight to the layout,
 * without going through the store. Pane widths depend on the file workspace as well as on the
 * layout, so the tests that need an editor build a window with file services and a session's
 * folder. Where saving or a notice matters, the test moves the fixture's sleeper by hand to let
 * the delay pass.
 */
#include "Files/FileServicesFixture.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

using testing::local;

// The text must decode to a state, because the result is dereferenced without a test. The callers
// here all give at least "recent" and "sidebarVisible".
WindowState saved(const std::string &json) {
    return *WindowState::decoded(json);
}

TEST(WindowLayoutSettings, AppliesSavedWidthsAndSizesWithinTheirRanges) {
    struct Case {
        std::string json;
        double width;
        OverviewCardSize size;
    };
    // The two settings treat a value out of range differently. A width is moved to the nearest
    // bound, so 100 becomes 220 and 5000 becomes 720, while a card size of 7 or -1 is dropped and
    // leaves medium. Without a saved width the sidebar keeps its 320.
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
        // Each case gets a new window, since a value missing from the JSON has to show the default
        // and not what the case before applied.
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
    // These setters mark their values as touched, and applySettings() then passes over the saved
    // ones. The window width of 5000 leaves room enough for 500 to be stored unchanged.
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
    // Touched folds are kept as a whole: the saved "/p" is not merged in beside "/mine".
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/mine"), true}}));
    // The test never set this list itself, yet the saved "/q" is not taken: one of the changes
    // above holds it back too.
    EXPECT_TRUE(layout.openEarlier().empty());
    EXPECT_EQ(layout.earlierProjectsOpen(), true);
}

TEST(WindowLayoutSettings, ReplacesGroupFoldsWholeFromTheSavedLists) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();

    // In the resulting map false means collapsed and true expanded. "/b" stands in both lists and
    // ends as true, so the expanded list wins. "not a key" and "::" give no key and are left out
    // without spoiling their neighbours.
    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true,
        "collapsedGroups":["/a","/b","corvane:no-project","file:///Users/a/p/","not a key"],
        "expandedGroups":["/b"],"openEarlier":["/c","::"],"earlierProjectsOpen":false})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/a"), false},
                                                               {local("/b"), true},
                                                               {local("corvane:no-project"), false},
                                                               {local("/Users/a/p"), false}}));
    EXPECT_EQ(layout.openEarlier(), std::set<ProjectKey>{local("/c")});
    EXPECT_EQ(layout.earlierProjectsOpen(), false);

    // A new list replaces the folds instead of adding to them: "/a", "/b" and the others are gone,
    // though "expandedGroups" is missing here.
    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true,"collapsedGroups":["/p"]})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/p"), false}}));

    // With neither list in the state the folds stay as they were, so an absent list does not count
    // as an empty one.
    layout.applySettings(saved(R"({"recent":[],"sidebarVisible":true})"));
    EXPECT_EQ(layout.groupFolds(), (std::map<ProjectKey, bool>{{local("/p"), false}}));
}

TEST(WindowLayoutSettings, ReadsSavedGroupTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> key;
    };
    // A file URL becomes a plain path with its dot segments resolved and its closing slash
    // removed, so "/Users/a/./p/../q" gives "/Users/a/q". A path behind a computer's prefix passes
    // through unchanged. A malformed URL or a relative path gives no key.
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

// A window whose workspace shows a session's folder, so that a file opens in its editor.
struct WindowWithFiles {
    WindowFixture fixture;
    testing::FileServicesFixture files;
    // Declared last so that it is destroyed first, while the fixture and the file services its
    // context points to still exist.
    std::unique_ptr<AppModel> window;
    WindowLayout &layout() { return window->layout(); }
    WorkspaceFiles &workspace() { return window->files(); }

    WindowWithFiles() {
        // The window is not made by makeWindow(), which would take the fixture's own context as it
        // is. Its background is replaced as well, so waiting for this window goes through
        // files.settle() and files.until().
        WindowContext context = fixture.context();
        context.fileServices = &files.services;
        context.background = &files.background;
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
        window->opening().open(
            testing::SessionRow{.projectPath = files.root.string(), .workingDirectory = files.root}
                .summary(),
            false);
        files.settle();
    }
    // The editor appears some time after open() returns, so this waits for it. Callers assert the
    // result, because without a front editor the widths they check would lack the editor's share.
    bool openEditor() {
        const auto file = files.write("notes.txt", "notes\n");
        workspace().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt,
                                      false);
        return files.until([&] { return workspace().editorTabs().frontEditor() != nullptr; });
    }
};

TEST(WindowLayoutSizing, AddsTheRoomOfEachShownPane) {
    WindowWithFiles w;
    WindowLayout &layout = w.layout();
    // Captured by reference, so that changing the variable later changes what the layout is told
    // about the shells.
    bool shellsShowing = false;
    layout.frontShellsShowing = [&] { return shellsShowing; };

    layout.setSidebarVisible(false);
    EXPECT_EQ(layout.minimumWindowWidth(), 480);
    shellsShowing = true;                                   // shells below take no width
    w.workspace().setPlacement(WorkspacePlacement::beside); // and no editor is open
    EXPECT_EQ(layout.minimumWindowWidth(), 480);
    layout.setSidebarVisible(true);
    w.workspace().setPanelVisible(true);
    // The sidebar and the file panel add 380 to the 480 that the window needs without them.
    EXPECT_EQ(layout.minimumWindowWidth(), 860);
    ASSERT_TRUE(w.openEditor());
    // An editor beside adds 280, and shells beside add another 280 below: 860, 1140, 1420.
    EXPECT_EQ(layout.minimumWindowWidth(), 1140);
    layout.setShellPlacement(WorkspacePlacement::beside);
    EXPECT_EQ(layout.minimumWindowWidth(), 1420);
}

TEST(WindowLayoutSizing, DrawsAndClampsTheSidebarInTheRoomLeft) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowLayout &layout = window->layout();
    window->files().setPanelVisible(true); // minimum 860 with the sidebar
    // The 860 already counts the sidebar at its least width, 220. A window of 900 leaves 40 more,
    // hence 260. At 800 the sum would be 160, so the lower bound of 220 holds, and at 5000 the
    // stored 320 fits. Asking for the drawn width does not alter the stored one.
    EXPECT_EQ(layout.sidebarWidth(900), 260);
    EXPECT_EQ(layout.sidebarWidth(800), 220);
    EXPECT_EQ(layout.sidebarWidth(5000), 320);

    struct Case {
        double asked;
        double window;
        double stored;
    };
    // The setter stores the limited value. In a window of 890 there are 30 to spare over 860, so
    // of the 300 asked for 220 + 30 = 250 is kept.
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
    // 320 is what the layout already holds, so the call must neither mark the width as touched nor
    // leave anything to save. A touched mark would make later saved settings pass it by.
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
    // Each arrange() takes the next serial, even for an equal rectangle. The answer to request 1
    // comes late here, and if it cleared the request, the second one would be lost.
    layout.frameArranged(1);
    ASSERT_TRUE(layout.frameToArrange());
    EXPECT_EQ(layout.frameToArrange()->serial, 2);
    layout.frameArranged(2);
    EXPECT_FALSE(layout.frameToArrange());
}

TEST(WindowLayoutFrames, ArrangingNarrowHidesTheSidebarAndMovesPanesBelow) {
    WindowWithFiles w;
    WindowLayout &layout = w.layout();
    layout.frontShellsShowing = [] { return true; };
    w.workspace().setPanelVisible(true);
    w.workspace().setPlacement(WorkspacePlacement::beside);
    ASSERT_TRUE(w.openEditor());
    layout.setShellPlacement(WorkspacePlacement::beside);
    // Also handed back at the end as the layout to restore. Checking it first shows that every
    // pane starts out shown or beside, so the expectations after the narrow arrangement prove real
    // changes.
    const PaneLayout before{true, true, WorkspacePlacement::beside, WorkspacePlacement::beside};
    EXPECT_EQ(layout.paneLayout(), before);

    // All the panes together need 1420. By the widths of the sizing tests, 600 has no room for
    // even one of them on top of the 480: the sidebar takes 220, the file panel 160, and an editor
    // or shells beside 280.
    layout.arrange({0, 0, 600, 800}, std::nullopt, std::nullopt);
    EXPECT_FALSE(w.workspace().isPanelVisible());
    EXPECT_FALSE(layout.sidebarVisible());
    EXPECT_EQ(w.workspace().placement(), WorkspacePlacement::below);
    EXPECT_EQ(layout.shellPlacement(), WorkspacePlacement::below);

    layout.arrange({0, 0, 3000, 800}, std::nullopt, std::nullopt);
    EXPECT_FALSE(layout.sidebarVisible()); // a hidden sidebar is shown only when asked
    // The second argument is the request for the sidebar; nullopt, as in the call before, leaves a
    // hidden one hidden however wide the frame is.
    layout.arrange({0, 0, 3000, 800}, true, std::nullopt);
    EXPECT_TRUE(layout.sidebarVisible());

    // Undoing an arrangement puts back every pane setting it changed.
    layout.arrange({0, 0, 600, 800}, std::nullopt, before);
    // The rectangle is again only 600 wide, so a layout passed in is applied as given and not
    // fitted to the width.
    EXPECT_EQ(layout.paneLayout(), before);
    EXPECT_TRUE(w.workspace().isPanelVisible());
    EXPECT_EQ(w.workspace().placement(), WorkspacePlacement::beside);
}

TEST(WindowLayoutFrames, AWideArrangementLeavesAnEditorBesideWhereItIs) {
    WindowWithFiles w;
    w.workspace().setPlacement(WorkspacePlacement::beside);
    ASSERT_TRUE(w.openEditor());
    // 1600 exceeds even the 1420 that all panes need together, so nothing has to give way.
    w.layout().arrange({0, 0, 1600, 800}, std::nullopt, std::nullopt);
    EXPECT_EQ(w.workspace().placement(), WorkspacePlacement::beside);
    EXPECT_TRUE(w.layout().sidebarVisible());
}

TEST(WindowLayoutFrames, RecordsReportedFramesOnce) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    window->layout().windowFrameChanged("10 10 800 600 0 0 1920 1080");
    fixture.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(fixture.savedState("window")->frame, "10 10 800 600 0 0 1920 1080");
    // The same text as the one recorded, so no save may be left waiting. The wait above has
    // emptied the earlier one, otherwise this check would see it.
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
    // B is shown at second 5. The wait begun for A ends at second 12 and must not clear B, which
    // stays until 5 + 12 = 17.
    layout.showArrangementNotice("B");
    fixture.advance(seconds(7)); // A's twelve seconds have passed
    EXPECT_EQ(layout.arrangementNotice(), "B");
    fixture.advance(seconds(5));
    EXPECT_FALSE(layout.arrangementNotice());

    layout.showArrangementNotice("A");
    fixture.advance(seconds(10));
    // Showing an equal text starts the twelve seconds again. Shown at 0 and at 10, the notice is
    // still there at 20 and goes at 22.
    layout.showArrangementNotice("A");
    fixture.advance(seconds(10));
    EXPECT_EQ(layout.arrangementNotice(), "A");
    fixture.advance(seconds(2));
    EXPECT_FALSE(layout.arrangementNotice());

    layout.showArrangementNotice("C");
    layout.dismissArrangementNotice();
    EXPECT_FALSE(layout.arrangementNotice());
    // No time passes here; the call only lets the dismissed notice's task run to its end. A
    // sleeper still counted afterwards would mean that dismissing left the wait behind.
    fixture.advance(seconds(0));
    EXPECT_EQ(fixture.sleeper.sleepers(), 0u);
}

} // namespace
} // namespace corvane::ui
