/*
 * Checks how the registry lays main windows out in a grid, reuses or opens windows for chosen
 * sessions, and closes the others. A small world ties models to offscreen platform windows, sets
 * the order of the tabs, and replaces the display's usable area with a fixed rectangle. The
 * registry does its placing by leaving a frame request in a window's layout, and the tests read
 * that request instead of the platform window's geometry. Windows to be opened are handed to a
 * callback that records their identities, so a new model appears when a test asks the registry for
 * it.
 */
#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <map>

namespace corvane::ui {
namespace {

using testing::frontKey;
using testing::row;

// Main windows over offscreen platform windows on a display whose usable area is 1920 × 1055
// below a 25-point bar (4 by 2 windows of the minimum size fit).
struct GridWorld {
    // Declared before the registry, whose model factory uses its context; members are destroyed in
    // reverse order, so the registry goes first.
    testing::WindowFixture fixture;
    WindowRegistry registry{
        [this](const WindowID &id) { return std::make_unique<AppModel>(id, fixture.context()); }};
    // Owns the platform windows, keyed by the id's text, while the registry is given a plain
    // pointer. Showing a second window under the same id would destroy the first.
    std::map<std::string, std::unique_ptr<QWindow>> platform;
    std::vector<WindowID> opened;
    UndoManager undo;

    GridWorld() {
        // Ignores the screen it is given, so the expected cells do not depend on the offscreen
        // platform's own screen size.
        registry.usableArea = [](const QScreen &) { return QRectF(0, 25, 1920, 1055); };
    }

    // A window shown at `frame`, showing each session in turn (the last in front).
    AppModel &window(const WindowID &identity, const std::vector<std::string> &showing,
                     QRect frame = {100, 100, 900, 700}) {
        auto shown = std::make_unique<QWindow>();
        shown->setGeometry(frame);
        shown->show();
        // Must come before the move on the next line, which empties the local pointer; the window
        // itself stays at the same address.
        registry.attach(shown.get(), identity);
        platform[identity.id.uppercaseText()] = std::move(shown);
        AppModel &model = registry.model(identity);
        for (const std::string &key : showing)
            model.opening().open(row(key), true);
        return model;
    }
    // Throws if no window was shown for this identity, as for one that was merely passed to the
    // recorder.
    QWindow &platformOf(const WindowID &identity) {
        return *platform.at(identity.id.uppercaseText());
    }
    // The order of the keys matters: it is the order in which the grid hands out its cells.
    void tabs(const std::vector<std::string> &keys) {
        std::vector<SessionSummary> sessions;
        for (const std::string &key : keys)
            sessions.push_back(row(key));
        fixture.openSessions.list(sessions);
    }
    // Nothing is shown or built here. The identity is just noted, which lets a test look at the
    // registry before the new window's model exists.
    WindowRegistry::OpenWindow recorder() {
        return [this](const WindowID &identity) { opened.push_back(identity); };
    }
};

// Two calls with the same key give different identities, so a test that needs the window again has
// to keep the result.
WindowID second(const char *key) {
    return WindowID::openingFor(*SessionKey::fromRawValue(key));
}

// Gives the frame the registry has requested for a window, or nothing if it was not placed. It
// says nothing of where the platform window currently is.
std::optional<QRectF> asked(const AppModel &model) {
    const auto &request = model.layout().frameToArrange();
    if (!request)
        return std::nullopt;
    return QRectF(request->frame.x, request->frame.y, request->frame.width, request->frame.height);
}

TEST(WindowRegistryGrid, ArrangingLaysTheDisplaysWindowsInTabOrderAndUndoPutsThemBack) {
    GridWorld world;
    world.tabs({"claude:a", "claude:b", "claude:c"});
    // The primary window is shown first but holds the second tab. The expected cells below
    // therefore prove that tab order decides, not the order of showing.
    AppModel &primary = world.window(WindowID::primary(), {"claude:b"}, {10, 40, 1200, 800});
    const WindowID otherID = second("claude:a");
    AppModel &other = world.window(otherID, {"claude:a"}, {300, 200, 900, 700});
    const WindowID thirdID = second("claude:c");
    AppModel &third = world.window(thirdID, {"claude:c"}, {500, 300, 900, 700});
    // Taken before arranging, as these are the frames that undo has to request again.
    const QRectF primaryBefore = world.platformOf(WindowID::primary()).frameGeometry();
    const QRectF otherBefore = world.platformOf(otherID).frameGeometry();
    // Makes sure the sidebar is visible to begin with; otherwise its hiding and its return would
    // prove nothing.
    ASSERT_TRUE(primary.layout().sidebarVisible());

    world.registry.arrangeWindows(primary, &world.undo);
    // Three windows prefer one row, so each cell is 1920 / 3 = 640 wide and takes the full height
    // of 1055.
    EXPECT_EQ(asked(other), QRectF(0, 25, 640, 1055));
    EXPECT_EQ(asked(primary), QRectF(640, 25, 640, 1055));
    EXPECT_EQ(asked(third), QRectF(1280, 25, 640, 1055));
    // A 640-point cell has no room for the sidebar beside the workspace.
    EXPECT_FALSE(primary.layout().sidebarVisible());
    EXPECT_EQ(primary.layout().arrangementNotice(), std::nullopt) << "everything fitted";
    ASSERT_TRUE(world.undo.canUndo());
    EXPECT_EQ(world.undo.undoActionName(), "Arrange in Grid");

    world.fixture.settle();
    world.undo.undo();
    // Undo brings back the sidebar along with the frames, so both belong to one undo step.
    EXPECT_EQ(asked(primary), primaryBefore);
    EXPECT_EQ(asked(other), otherBefore);
    EXPECT_TRUE(primary.layout().sidebarVisible());

    world.fixture.settle();
    ASSERT_TRUE(world.undo.canRedo());
    world.undo.redo();
    EXPECT_EQ(asked(primary), QRectF(640, 25, 640, 1055));
    EXPECT_FALSE(primary.layout().sidebarVisible());
    world.fixture.settle();
    // A second undo after the redo shows that redoing registers its own way back.
    world.undo.undo();
    EXPECT_EQ(asked(other), otherBefore) << "undo and redo keep alternating";
}

TEST(WindowRegistryGrid, ArrangingWithoutARecordedSourceWindowDoesNothing) {
    GridWorld world;
    AppModel &other = world.window(second("claude:a"), {"claude:a"});
    // The model is made without attaching a platform window, so the registry has no display to
    // arrange for. The shown window must then stay where it is, and no undo step may be added.
    AppModel &unshown = world.registry.model(second("claude:b"));
    world.registry.arrangeWindows(unshown, &world.undo);
    EXPECT_EQ(asked(other), std::nullopt);
    EXPECT_FALSE(world.undo.canUndo());
}

TEST(WindowRegistryGrid, OpenInGridReusesTheWindowsShowingTheSessionsAndOpensOneForTheRest) {
    GridWorld world;
    world.tabs({"claude:a", "claude:b", "claude:c", "claude:d"});
    AppModel &primary = world.window(WindowID::primary(), {"claude:a"});
    const WindowID showingB = second("claude:b");
    AppModel &b = world.window(showingB, {"claude:b"});
    const WindowID showingD = second("claude:d");
    // This window's session is not among those asked for, yet it is on the same display and so
    // gets a cell as well.
    AppModel &d = world.window(showingD, {"claude:d"});

    const auto placement = world.registry.openInGrid(
        {row("claude:b"), row("claude:c"), row("claude:a")}, primary, world.recorder());
    // Sessions a and b already have windows, so only c needs a new one. The size is asserted
    // because the next line reads the first element.
    ASSERT_EQ(world.opened.size(), 1u);
    EXPECT_EQ(world.opened[0].opening, "claude:c");
    EXPECT_EQ(placement.opened, world.opened);
    // Holds just the windows that existed before, in the order of the tabs and not of the request;
    // the new one is reported under opened.
    EXPECT_EQ(placement.laid, (std::vector<WindowID>{WindowID::primary(), showingB, showingD}));
    // Four windows in the tabs' order: a, b on top; c (new), d below.
    EXPECT_EQ(asked(primary), QRectF(0, 25, 960, 528));
    // Four windows prefer two rows, which gives two columns of 1920 / 2 = 960. The height of 1055
    // splits into 528 and 527, so the lower row starts at 25 + 528 = 553.
    EXPECT_EQ(asked(b), QRectF(960, 25, 960, 528));
    EXPECT_EQ(asked(d), QRectF(960, 553, 960, 527));
    // The new window finds its cell when its model is made.
    AppModel &made = world.registry.model(world.opened[0]);
    EXPECT_EQ(asked(made), QRectF(0, 553, 960, 527));
}

TEST(WindowRegistryGrid, AWindowInFullScreenGivesTheSessionUpAMinimizedOneIsReused) {
    struct Case {
        const char *name;
        Qt::WindowState state;
        bool reused;
    };
    const Case cases[] = {
        {"full screen", Qt::WindowFullScreen, false},
        {"minimized", Qt::WindowMinimized, true},
    };
    for (const auto &c : cases) {
        GridWorld world;
        world.tabs({"claude:a", "claude:b", "claude:e"});
        AppModel &primary = world.window(WindowID::primary(), {"claude:a"});
        const WindowID showingB = second("claude:b");
        // The window holds two sessions with b in front, so that it still has e to show if b is
        // taken away.
        AppModel &b = world.window(showingB, {"claude:e", "claude:b"});
        world.platformOf(showingB).setWindowState(c.state);

        const auto placement =
            world.registry.openInGrid({row("claude:b")}, primary, world.recorder());
        if (c.reused) {
            EXPECT_TRUE(world.opened.empty()) << c.name;
            EXPECT_EQ(frontKey(b), "claude:b") << c.name;
            EXPECT_TRUE(asked(b)) << c.name;
            // Being reused also brings the window out of its minimized state; a frame request
            // alone would leave it hidden.
            EXPECT_FALSE(world.platformOf(showingB).windowStates() & Qt::WindowMinimized) << c.name;
        } else {
            ASSERT_EQ(world.opened.size(), 1u) << c.name;
            EXPECT_EQ(world.opened[0].opening, "claude:b") << c.name;
            // The session moves to the new window instead of being shown in both, and the old
            // window falls back to its other one.
            EXPECT_EQ(frontKey(b), "claude:e") << c.name << ": shows its other session";
            EXPECT_FALSE(asked(b)) << c.name << ": a full-screen window is not laid";
        }
        // The source window is laid in both cases, although its session was not asked for.
        EXPECT_TRUE(asked(primary)) << c.name;
    }
}

TEST(WindowRegistryGrid, WantedSessionsTakeTheCellsFirstAndTheFirstCellTellsWhatDidNotFit) {
    GridWorld world;
    // Two cells side by side, one row.
    world.registry.usableArea = [](const QScreen &) { return QRectF(0, 0, 1000, 500); };
    // With a minimum of 480 x 452, the area holds 1000 / 480 = 2 columns and a single row, so two
    // cells face three shown windows and three wanted sessions.
    world.tabs({"claude:a", "claude:b", "claude:c", "claude:d", "claude:e", "claude:f"});
    AppModel &primary = world.window(WindowID::primary(), {"claude:a"});
    AppModel &b = world.window(second("claude:b"), {"claude:b"});
    AppModel &c = world.window(second("claude:c"), {"claude:c"});

    world.registry.openInGrid({row("claude:e"), row("claude:d"), row("claude:f")}, primary,
                              world.recorder());
    ASSERT_EQ(world.opened.size(), 2u);
    // The request names e first, but the new windows are opened in tab order, so d takes the left
    // cell. Session f is the one that finds no place.
    EXPECT_EQ(world.opened[0].opening, "claude:d");
    EXPECT_EQ(world.opened[1].opening, "claude:e");
    // The windows already shown get no frame request, not even the source window, because the
    // wanted sessions fill both cells.
    for (AppModel *left : {&primary, &b, &c})
        EXPECT_FALSE(asked(*left)) << frontKey(*left);
    AppModel &topLeft = world.registry.model(world.opened[0]);
    EXPECT_EQ(asked(topLeft), QRectF(0, 0, 500, 500));
    EXPECT_EQ(topLeft.layout().arrangementNotice(),
              "Only 2 windows fit on this display: 1 session was not opened and 3 windows were "
              "left where they were.");
    // The notice appears in the first cell alone, so the user is not told the same thing twice.
    EXPECT_EQ(world.registry.model(world.opened[1]).layout().arrangementNotice(), std::nullopt);
}

TEST(WindowRegistryGrid, OpenInGridWithNoSessionsOrNoRoomPlacesNothing) {
    struct Case {
        const char *name;
        std::vector<std::string> sessions;
        QRectF area;
    };
    // In the second case the session wanted has no window yet. A height of 0.5 gives the empty
    // grid, so no window may be opened for it either.
    const Case cases[] = {
        {"no sessions", {}, {0, 25, 1920, 1055}},
        {"an area under a point high", {"claude:c"}, {0, 25, 1920, 0.5}},
    };
    for (const auto &c : cases) {
        GridWorld world;
        // The area is copied into the lambda, which therefore does not refer to the loop variable.
        world.registry.usableArea = [area = c.area](const QScreen &) { return area; };
        world.tabs({"claude:a", "claude:b", "claude:c"});
        AppModel &primary = world.window(WindowID::primary(), {"claude:a"});
        AppModel &other = world.window(second("claude:b"), {"claude:b"});
        std::vector<SessionSummary> sessions;
        for (const std::string &key : c.sessions)
            sessions.push_back(row(key));
        world.registry.openInGrid(sessions, primary, world.recorder());
        EXPECT_TRUE(world.opened.empty()) << c.name;
        EXPECT_FALSE(asked(primary)) << c.name;
        EXPECT_FALSE(asked(other)) << c.name;
        // Even where a session could not be opened there is no notice, since no window was laid
        // that could carry it.
        EXPECT_EQ(primary.layout().arrangementNotice(), std::nullopt) << c.name;
    }
}

TEST(WindowRegistryGrid, CloseOtherWindowsKeepsTheSourceAndTheMainWindow) {
    struct Case {
        const char *name;
        bool fromMain;
    };
    // Closing from the main window leaves one window, while closing from the second leaves two,
    // because the main one stays whichever window asks.
    for (const Case c : {Case{"from the main window", true}, Case{"from a second one", false}}) {
        GridWorld world;
        AppModel &primary = world.window(WindowID::primary(), {"claude:a"});
        const WindowID secondID = second("claude:b");
        AppModel &from = world.window(secondID, {"claude:b"});
        const WindowID thirdID = second("claude:c");
        world.window(thirdID, {"claude:c"});

        world.registry.closeOtherWindows(c.fromMain ? primary : from);
        EXPECT_TRUE(world.platformOf(WindowID::primary()).isVisible()) << c.name;
        // The second window survives exactly when it is the source.
        EXPECT_EQ(world.platformOf(secondID).isVisible(), !c.fromMain) << c.name;
        EXPECT_FALSE(world.platformOf(thirdID).isVisible()) << c.name;
    }
}

TEST(WindowRegistryGrid, TheNoticeNamesWhatDidNotFit) {
    // The arguments are the windows that fit, the sessions not opened and the windows left in
    // place. With the last two at zero there is nothing to tell and the text is empty.
    EXPECT_EQ(WindowRegistry::gridNotice(6, 0, 0), "");
    // Each part has its own singular and plural, and a part whose count is zero is left out
    // together with its "and", as the call after this one shows.
    EXPECT_EQ(WindowRegistry::gridNotice(6, 2, 1),
              "Only 6 windows fit on this display: 2 sessions were not opened and 1 window was "
              "left where it was.");
    EXPECT_EQ(WindowRegistry::gridNotice(4, 1, 0),
              "Only 4 windows fit on this display: 1 session was not opened.");
}

} // namespace
} // namespace corvane::ui
