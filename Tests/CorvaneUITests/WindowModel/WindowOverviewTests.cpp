/*
 * These tests drive a window's overview grid, its list flags and its artifact pages through
 * windows made by WindowFixture. Sessions are put into the shared open list and the front is set
 * by hand; then one call on the overview, flags or artifacts is checked through what the tabs and
 * the other members report. The open list belongs to the fixture, so a change made to it after the
 * grid opened is seen by the windows already made. Reads that run in the background need
 * fixture.settle() before their result can be checked, and the menu state needs a turn of the
 * event loop.
 */
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::SessionRow;
using testing::WindowFixture;

using testing::key;

TEST(WindowOverview, ShowingTheGridRemembersTheSessionToComeBackTo) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowOverview &overview = window->overview();
    WindowTabs &tabs = window->tabs();
    TabOpening &opening = window->opening();

    overview.showOverview(); // nothing open: nothing happens
    EXPECT_FALSE(overview.overviewAsked());

    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    fixture.openSessions.list({a});
    opening.open(a, false);
    // The switcher is opened first so that the check further down shows the grid closing it.
    tabs.setSwitcherVisible(true);
    overview.showOverview();
    EXPECT_TRUE(overview.overviewAsked());
    EXPECT_TRUE(overview.isShowingOverview());
    EXPECT_FALSE(tabs.openSession());
    EXPECT_TRUE(tabs.listSelection().empty());
    EXPECT_FALSE(tabs.switcherVisible());
    EXPECT_EQ(overview.overviewReturn()->key(), a.key());
    EXPECT_TRUE(overview.overviewReturnWasListed());

    // By now no session is in front, so a call that took the return from the front again would
    // replace claude:a with nothing.
    overview.showOverview(); // a second call keeps the return
    EXPECT_EQ(overview.overviewReturnTarget()->key(), a.key());
    EXPECT_TRUE(overview.canLeaveOverview());
    EventLoop::drain(); // the menu state follows on its own turn
    EXPECT_TRUE(window->menuState().overview.canGoBack);
    EXPECT_TRUE(window->menuState().overview.asked);

    overview.leaveOverview();
    EXPECT_EQ(tabs.openSession()->key(), a.key());
    EXPECT_FALSE(overview.overviewAsked());
    EXPECT_FALSE(overview.overviewReturn());
}

// The target is worked out when it is asked for, not when the grid opens. A session that was a tab
// stops being one once its tab is closed, while one that was merely previewed had no tab to lose
// and can still be returned to. A session held by another window is not taken back from it.
TEST(WindowOverview, TheReturnTarget) {
    struct Case {
        const char *name;
        bool listed;      // the session was a tab when the grid opened
        bool closedSince; // its tab went while the grid showed
        bool otherHolds;  // another window shows it now
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {"listed", true, false, false, "claude:a"},
        {"listed, closed since", true, true, false, std::nullopt},
        {"only previewed, closed since", false, true, false, "claude:a"},
        {"taken by another window", true, false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        auto other = fixture.makeWindow(WindowID::openingFor(key("claude:z")));
        SessionSummary a = SessionRow{.key = "claude:a"}.summary();
        SessionSummary b = SessionRow{.key = "claude:b"}.summary();
        // claude:b is listed in every case, so removing claude:a does not empty the open list, and
        // the listed flag alone decides whether claude:a is a tab when the grid opens.
        fixture.openSessions.list(c.listed ? std::vector<SessionSummary>{a, b}
                                           : std::vector<SessionSummary>{b});
        window->tabs().setOpenSession(a);
        window->overview().showOverview();
        if (c.closedSince)
            fixture.openSessions.remove({a.key()});
        // The other window has to take claude:a after the grid opened: the return is remembered
        // first and then ruled out.
        if (c.otherHolds)
            other->tabs().setOpenSession(a);
        auto target = window->overview().overviewReturnTarget();
        EXPECT_EQ(target ? std::optional(target->key().rawValue()) : std::nullopt, c.target);
        // With no target, leaving still ends the request for the grid, but it brings no session to
        // the front.
        if (!c.target) {
            window->overview().leaveOverview();
            EXPECT_FALSE(window->overview().overviewAsked());
            EXPECT_FALSE(window->tabs().openSession());
        }
    }
}

// With nothing in front and no welcome pane, the grid shows without being asked for. Once there is
// a welcome pane, the grid waits for showOverview(), and it can be left although no session was
// remembered, because the pane is what it goes back to.
TEST(WindowOverview, AWelcomePaneDecidesWhetherTheGridShowsUnasked) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary()});
    EXPECT_TRUE(window->overview().isShowingOverview());
    EXPECT_FALSE(window->overview().canLeaveOverview()); // no welcome pane to go back to
    bool welcome = true;
    window->overview().showsWelcomePane = [&] { return welcome; };
    EXPECT_FALSE(window->overview().isShowingOverview());
    window->overview().showOverview();
    EXPECT_TRUE(window->overview().isShowingOverview());
    EXPECT_FALSE(window->overview().overviewReturn());
    EXPECT_TRUE(window->overview().canLeaveOverview());
}

// No machine gives no words at all. An id that no known computer has still gives words, with
// "another computer" in place of a name and isCopying false.
TEST(WindowOverview, CopyWordsForAComputerThatIsNotKnown) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    EXPECT_FALSE(window->overview().copyWords(std::nullopt));
    auto words = window->overview().copyWords(*MachineID::fromRawValue("0123456789ab"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text,
              "another computer is not connected, so this transcript has not been copied yet.");
    EXPECT_FALSE(words->isCopying);
}

TEST(WindowFlags, SelectedSessionsComeInDrawingOrderThenByKey) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    // claude:m is listed ahead of claude:k, so finding k before m in the result shows that
    // sessions which are not drawn are sorted by key and do not keep their list order.
    fixture.openSessions.list(
        {SessionRow{.key = "claude:m"}.summary(), SessionRow{.key = "claude:k"}.summary()});
    window->flags().drawnSessions = [] {
        return std::vector<SessionSummary>{SessionRow{.key = "claude:d2"}.summary(),
                                           SessionRow{.key = "claude:d1"}.summary()};
    };
    // Five keys are selected and four come back: d2 and d1 in the order drawn, then k and m by
    // key. claude:unknown is neither drawn nor open, so it has no summary to give and is left out.
    window->tabs().setListSelection({key("claude:m"), key("claude:d1"), key("claude:k"),
                                     key("claude:unknown"), key("claude:d2")});
    std::vector<std::string> keys;
    for (const SessionSummary &session : window->flags().selectedSessions())
        keys.push_back(session.key().rawValue());
    EXPECT_EQ(keys, (std::vector<std::string>{"claude:d2", "claude:d1", "claude:k", "claude:m"}));
}

// Without a choice the list is expanded while nothing is open and folded while something is. A
// choice is tied to the emptiness it was made under, so opening the first session or closing the
// last one brings the default back.
TEST(WindowFlags, AFoldChoiceHoldsWhileTheOpenListKeepsItsEmptiness) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    EXPECT_TRUE(window->flags().isSessionListExpanded()); // nothing open, restored
    fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary()});
    EXPECT_FALSE(window->flags().isSessionListExpanded());
    window->flags().setSessionListExpanded(true);
    EXPECT_TRUE(window->flags().isSessionListExpanded());
    fixture.openSessions.remove({key("claude:a")});
    EXPECT_TRUE(window->flags().isSessionListExpanded()); // the choice no longer applies
    // This choice is made while the list is empty, so it overrides the expanded default of an
    // empty list.
    window->flags().setSessionListExpanded(false);
    EXPECT_FALSE(window->flags().isSessionListExpanded());
}

// A single selected row that is known decides the folder; otherwise the front session does. Its
// project path comes first and its working directory stands in when it has no project.
TEST(WindowFlags, SuggestedFolder) {
    struct Case {
        const char *name;
        std::vector<std::string> selected;
        std::optional<SessionRow> front;
        std::optional<std::string> folder;
    };
    SessionRow remote{.key = "claude:r@0123456789ab",
                      .projectPath = "/remote/app",
                      .projectMachine = MachineID::fromRawValue("0123456789ab")};
    // For one selected row, /work/b wins over the front's /work/app. A remote project gives
    // nothing, since its path belongs to another computer. A project marked missing gives nothing
    // either, even with a working directory set, whereas a session without a project falls back to
    // /work/wd.
    const Case cases[] = {
        {"one selected row", {"claude:b"}, SessionRow{.key = "claude:a"}, "/work/b"},
        {"two selected rows", {"claude:a", "claude:b"}, SessionRow{.key = "claude:a"}, "/work/app"},
        {"an unknown row", {"claude:zz"}, SessionRow{.key = "claude:a"}, "/work/app"},
        {"remote", {}, remote, std::nullopt},
        {"missing project",
         {},
         SessionRow{.key = "claude:a",
                    .projectMissing = true,
                    .workingDirectory = std::filesystem::path("/work/wd")},
         std::nullopt},
        {"no project",
         {},
         SessionRow{.key = "claude:a",
                    .projectPath = std::nullopt,
                    .workingDirectory = std::filesystem::path("/work/wd")},
         "/work/wd"},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        // claude:b is the one open row, so claude:zz names nothing and its case falls through to
        // the front session.
        fixture.openSessions.list(
            {SessionRow{.key = "claude:b", .projectPath = "/work/b"}.summary()});
        if (c.front)
            window->tabs().setOpenSession(c.front->summary());
        WindowTabs::KeySet selected;
        for (const std::string &k : c.selected)
            selected.insert(key(k));
        window->tabs().setListSelection(selected);
        auto folder = window->flags().suggestedProjectDirectory();
        EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.folder);
    }
}

TEST(WindowArtifacts, ReadsTheFrontSessionsPagesAndActsOnlyOnTheAgentsOwn) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    // The row takes its session id from a SELECT, so addSession must have run before: without
    // claude:a in the table the statement would insert nothing and raise no error.
    fixture.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("INSERT INTO session_artifacts (session_id, url, title) SELECT id, "
                   "'https://claude.ai/public/artifacts/1', 'Page' FROM sessions WHERE "
                   "session_key = 'claude:a'");
        return 0;
    });
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    // The window is built by hand because its context has to carry these two callbacks, which
    // record links and texts in place of opening or copying them.
    WindowContext context = fixture.context();
    context.openLink = [&](const std::string &link) { opened.push_back(link); };
    context.copyText = [&](const std::string &text) { copied.push_back(text); };
    AppModel window(WindowID::primary(), context);
    WindowArtifacts &artifacts = window.artifacts();

    window.tabs().setOpenSession(SessionRow{.key = "claude:a"}.summary());
    fixture.settle();
    ASSERT_EQ(artifacts.frontArtifacts().size(), 1U);
    EXPECT_EQ(artifacts.frontArtifacts()[0].title, "Page");

    // A read still under way when a codex session comes in front is dropped: nothing is read
    // for that one, and the page of the earlier read must not show.
    window.tabs().setOpenSession(SessionRow{.key = "claude:b"}.summary());
    window.tabs().setOpenSession(SessionRow{.key = "claude:a"}.summary());
    window.tabs().setOpenSession(
        SessionRow{.key = "codex:c", .provider = ProviderID::codex}.summary());
    fixture.settle();
    EXPECT_TRUE(artifacts.frontArtifacts().empty());
    EXPECT_FALSE(artifacts.frontArtifactsKey());

    // Just the first link passes. The others each differ in one respect: the scheme is http, the
    // host is another one, a port is given, or a user name stands before the host.
    for (const char *link :
         {"https://claude.ai/public/artifacts/1", "http://claude.ai/x", "https://example.com/x",
          "https://claude.ai:8443/x", "https://me@claude.ai/x"}) {
        SessionArtifact page{*Url::parse(link), "Page", std::nullopt};
        artifacts.openArtifact(page);
        artifacts.copyLink(page);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://claude.ai/public/artifacts/1"}));
    // Copying a link is held to the same test as opening it, so both lists hold the one accepted
    // page.
    EXPECT_EQ(copied, opened);

    // The switcher's alternate action opens the page and leaves the front alone.
    ArtifactHit hit{SessionArtifact{*Url::parse("https://claude.ai/p"), "P", std::nullopt},
                    SessionRow{.key = "claude:a"}.summary()};
    artifacts.chooseArtifact(hit, true);
    EXPECT_EQ(window.tabs().openSession()->key(), key("codex:c"));
    // The page at /p was opened as well, which makes two: a page is accepted by its origin and
    // need not lie under /public/artifacts.
    EXPECT_EQ(opened.size(), 2U);
    // Without the alternate action, choosing a hit brings the page's session to the front in place
    // of codex:c.
    artifacts.chooseArtifact(hit, false);
    EXPECT_EQ(window.tabs().openSession()->key(), key("claude:a"));
}

} // namespace
} // namespace corvane::ui
