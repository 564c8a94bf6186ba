/*
 * Checks the presentation functions that turn plain state into what the window shows: its root
 * content and titles, the advice and folder names of the workspace, and the toolbar items. No
 * window is built; each test passes flags or a state struct and compares the returned values.
 * Toolbar items are checked by position, so their order is part of what these tests fix.
 */
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Views/Window/ToolbarPresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(RootPresentation, TheRegistryWinsOverAFailureAndTitlesFollowTheFront) {
    using Content = RootPresentation::Content;
    // The two errors differ in weight: with both flags true, the first still gives the window,
    // while the damaged index gives the failure page.
    const auto failure = CorvaneError::databaseUnavailable("no writer");
    const auto damaged = CorvaneError::indexFileUnusable(
        "/home/me/.local/share/Corvane/corvane.sqlite",
        CorvaneError::DatabaseUnavailable::Fault::damaged, "integrity check failed");
    EXPECT_EQ(RootPresentation::content(false, false, std::nullopt), Content::progress);
    EXPECT_EQ(RootPresentation::content(false, false, failure), Content::failure);
    EXPECT_EQ(RootPresentation::content(true, true, failure), Content::window);
    // The window's own content waits for its saved state.
    EXPECT_EQ(RootPresentation::content(true, false, std::nullopt), Content::progress);
    // Found damaged after the windows showed its list: the list cannot be trusted.
    EXPECT_EQ(RootPresentation::content(true, true, damaged), Content::failure);
    // Damage also comes before the wait for saved state: the same flags without an error give
    // progress.
    EXPECT_EQ(RootPresentation::content(true, false, damaged), Content::failure);

    EXPECT_EQ(RootPresentation::title("Fix the login", true), "Fix the login");
    EXPECT_EQ(RootPresentation::title(std::nullopt, true), "All Sessions");
    EXPECT_EQ(RootPresentation::title(std::nullopt, false), "Corvane");
    // A missing subtitle must leave no trailing dash, so the title stands alone here and gets " —
    // app" below.
    EXPECT_EQ(RootPresentation::titleBarText("Corvane", RootPresentation::subtitle(std::nullopt)),
              "Corvane");
    EXPECT_EQ(RootPresentation::titleBarText("Fix", RootPresentation::subtitle("app")),
              "Fix — app");
}

TEST(WorkspacePresentation, EmptyAdviceAndFolderAbbreviation) {
    EXPECT_EQ(WorkspacePresentation::emptyAdvice(true, false, true),
              "Pick one from the list, press Ctrl+Shift+K, or start one with Ctrl+Shift+N.");
    // Until the switcher exists, no text asks for its key.
    EXPECT_EQ(WorkspacePresentation::emptyAdvice(true, false, false),
              "Pick one from the list, or start one with Ctrl+Shift+N.");
    // With the first flag false there is nothing to pick, so the advice is to start a session; the
    // second flag decides whether it also says that sessions are still being read.
    EXPECT_EQ(WorkspacePresentation::emptyAdvice(false, true), "Start one with Ctrl+Shift+N.");
    EXPECT_EQ(WorkspacePresentation::emptyAdvice(false, false),
              "Your sessions appear in the list as they are read, or start one with "
              "Ctrl+Shift+N.");

    // The home folder must match whole path components. "/home/adam/work" begins with the letters
    // of "/home/ada", and a bare prefix test would shorten it to "~m/work".
    const std::pair<const char *, const char *> folders[] = {
        {"/home/ada", "~"},
        {"/home/ada/work/app", "~/work/app"},
        {"/home/adam/work", "/home/adam/work"},
        {"/srv/app", "/srv/app"},
    };
    for (const auto &[path, shown] : folders)
        EXPECT_EQ(WorkspacePresentation::abbreviatedFolder(path, "/home/ada"), shown) << path;
}

TEST(ToolbarPresentation, OverviewItemFollowsTheRequestAndItemsCarryTheirKeys) {
    ToolbarState idle;
    idle.hasSwitcher = true;
    auto items = ToolbarPresentation::present(idle);
    // Asserted, not expected, because the checks below index up to items[5] and must not run on a
    // shorter list.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].help, "Show or hide the session list (Ctrl+Alt+Shift+B)");
    EXPECT_TRUE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled); // no session in front
    EXPECT_EQ(items[3].help, "Show all sessions (Ctrl+Shift+\\)");
    EXPECT_FALSE(items[3].enabled); // no open sessions
    EXPECT_FALSE(items[4].enabled); // no runner
    EXPECT_EQ(items[5].help, "Session switcher (Ctrl+Shift+K)");
    // The switcher is the last item, so leaving it out does not move the positions of the others.
    idle.hasSwitcher = false;
    EXPECT_EQ(ToolbarPresentation::present(idle).size(), 5u); // no button for what is not there

    ToolbarState asked;
    asked.isShowingOverview = true;
    asked.overviewAsked = true;
    asked.canLeaveOverview = true;
    items = ToolbarPresentation::present(asked);
    EXPECT_EQ(items[3].symbol, "square.grid.2x2.fill");
    EXPECT_EQ(items[3].accessibilityLabel, "Back to the session");
    EXPECT_TRUE(items[3].enabled);

    // Here the overview shows without having been asked for and cannot be left. The symbol is
    // filled as before, but the label does not offer a way back to a session.
    ToolbarState unasked;
    unasked.isShowingOverview = true;
    items = ToolbarPresentation::present(unasked);
    EXPECT_EQ(items[3].symbol, "square.grid.2x2.fill");
    EXPECT_EQ(items[3].accessibilityLabel, "Show all sessions");
}

// The file panel's button is pressed only while the panel shows: with no session in front there
// is no panel to show, whatever the setting (a removed computer took its session along).
TEST(ToolbarPresentation, TheFilePanelsButtonIsPressedOnlyWhileThePanelShows) {
    struct Case {
        bool hasOpenSession;
        bool filePanelShown;
        bool pressed;
    };
    // All four combinations: pressed needs both flags, so a setting left on without a session
    // gives false.
    for (const Case &c : {Case{true, true, true}, Case{true, false, false},
                          Case{false, true, false}, Case{false, false, false}}) {
        ToolbarState state;
        state.hasOpenSession = c.hasOpenSession;
        state.filePanelShown = c.filePanelShown;
        // The id is asserted next, so a reordered toolbar stops the test instead of checking
        // another button.
        const ToolbarItemSpec item = ToolbarPresentation::present(state)[1];
        ASSERT_EQ(item.id, "toggleFilePanel");
        // Comparing with a filled optional tells an unpressed button, which holds false, from an
        // item with no checked state at all.
        EXPECT_EQ(item.checked, std::optional(c.pressed))
            << "session " << c.hasOpenSession << ", setting " << c.filePanelShown;
        // Enabled depends on the session alone: with a session and the panel hidden, the button is
        // unpressed but can be chosen.
        EXPECT_EQ(item.enabled, c.hasOpenSession);
    }
}

} // namespace
} // namespace corvane::ui
