/*
 * Checks how a window's session list is split into current folders, the earlier sessions folded
 * inside them, and dormant folders with nothing current. The fixture writes sessions to the
 * database, waits until the window's browser has read them, then hands the tiers a made-up
 * activity that decides which sessions count as current. Folds opened by navigation and folds
 * opened by hand are told apart by what the window layout saves. A layout is a copy taken at one
 * moment, so the tests ask for it again after a change of tiers, rows or runs.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

using testing::keysOf;

// Two folders: /work/app with a current and an earlier session, /work/old with an earlier one.
// The window hears of the fixture's runner only when asked.
struct Folds : ActionsFixture {
    std::unique_ptr<AppModel> window;
    // The rows go in before the window is made, and the tiers are settled last, once the window
    // has the rows. With a runner the window is built and started here, because the restored
    // window of the other branch does not follow the runs that recordRun adds.
    explicit Folds(bool withRunner = false) {
        addRow("claude:now", "/work/app");
        addRow("claude:then", "/work/app");
        addRow("claude:old", "/work/old");
        if (withRunner) {
            window = std::make_unique<AppModel>(WindowID::primary(), context());
            window->setWindows(&fixture.peers);
            window->start();
            settle();
        } else {
            window = fixture.restoredWindow();
        }
        // Activity is judged by days, so the calendar is fixed to UTC; otherwise the day a prompt
        // falls on would depend on the time zone of the computer running the tests.
        window->tiers().setCalendar(Calendar::utc());
        // The rows reach the browser some time after the write, so the constructor waits for the
        // three of them before it settles the tiers.
        EXPECT_TRUE(fixture.waitFor([&] { return window->browser().rows().size() == 3; }));
        ListActivity activity;
        // One prompt every 24 hours, from now back to 168 hours ago, gives eight different days of
        // work. A session last used 60 days ago lies well before the oldest of them and so counts
        // as earlier, while one used now is current.
        for (int ago = 0; ago < 8; ++ago)
            activity.promptTimes.push_back(fixture.clock->now() - std::chrono::hours(24 * ago));
        const Date longAgo = fixture.clock->now() - std::chrono::hours(24 * 60);
        activity.threads[ActivityThread::session(key("claude:now"))] = {fixture.clock->now(),
                                                                        false};
        activity.threads[ActivityThread::session(key("claude:then"))] = {longAgo, false};
        activity.threads[ActivityThread::session(key("claude:old"))] = {longAgo, false};
        window->tiers().applyTiers(activity);
    }
    void addRow(const std::string &k, const std::string &folder) {
        // Two sessions share /work/app, so the second insert of that project is ignored and both
        // find the same project id by its path. The sessions have equal, fixed dates in the table;
        // what sets them apart is the activity passed to applyTiers, not these columns.
        fixture.database.writer.write([&](core::SQLiteConnection &db) {
            db.execute("INSERT OR IGNORE INTO projects (path, name) VALUES (?, ?)", folder, folder);
            db.execute("INSERT INTO sessions (session_key, provider, cwd, project_id, created_at, "
                       "last_activity_at, first_query, origin, availability) "
                       "VALUES (?, 'claude', ?, (SELECT id FROM projects WHERE path = ?), "
                       "'2024-03-01 10:00:00.000', '2024-03-01 10:00:00.000', 'hello', "
                       "'interactive', 'ok')",
                       k, folder, folder);
            return 0;
        });
    }
    // Returns a copy, so the result stays valid when the browser's rows change. A missing key
    // throws, which fails the test at once with the name of the row.
    SessionSummary row(const std::string &k) {
        for (const SessionSummary &session : window->browser().rows())
            if (session.key().rawValue() == k)
                return session;
        throw std::logic_error("no row " + k);
    }
};

TEST(EarlierFolds, LaysTheListOutInCurrentAndDormantGroups) {
    Folds f;
    EarlierFolds::ListLayout layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.current.size(), 1u);
    EXPECT_EQ(keysOf(layout.current[0].current), std::vector<std::string>{"claude:now"});
    EXPECT_EQ(keysOf(layout.current[0].earlier), std::vector<std::string>{"claude:then"});
    // While the fold is closed, the shown sessions are the current ones alone; claude:then is
    // known to the layout but not shown.
    EXPECT_EQ(keysOf(layout.current[0].shown.sessions), std::vector<std::string>{"claude:now"});
    ASSERT_EQ(layout.dormant.size(), 1u);
    EXPECT_EQ(keysOf(layout.dormant[0].sessions), std::vector<std::string>{"claude:old"});
    EXPECT_EQ(f.window->folds().drawnGroups(layout).size(), 1u) << "earlier folders folded";
    EXPECT_TRUE(f.window->folds().listFoldsSomething());
}

// Uncovering claude:then has to open the fold inside /work/app, and uncovering claude:old the fold
// of dormant folders, since its whole folder is dormant. Both are open for the window, yet the
// saved layout stays untouched.
TEST(EarlierFolds, OpeningAHiddenSessionUncoversItsFoldWithoutSavingIt) {
    Folds f;
    f.window->folds().uncoverInList(f.row("claude:then"));
    f.window->folds().uncoverInList(f.row("claude:old"));
    EXPECT_TRUE(f.window->folds().isEarlierOpen(ProjectKey::local("/work/app")));
    EXPECT_TRUE(f.window->folds().isEarlierProjectsOpen());
    EXPECT_TRUE(f.window->layout().openEarlier().empty()) << "navigation folds are not saved";
    EXPECT_FALSE(f.window->layout().earlierFoldsTouched());
    EarlierFolds::ListLayout layout = f.window->folds().listLayout();
    EXPECT_EQ(keysOf(layout.current[0].shown.sessions),
              (std::vector<std::string>{"claude:now", "claude:then"}));
    // The current folder plus the dormant one, which is drawn now that its fold is open; with the
    // fold closed the count is 1.
    EXPECT_EQ(f.window->folds().drawnGroups(layout).size(), 2u);

    // Closing by hand clears the navigation mark; opening by hand is saved.
    f.window->folds().setEarlierOpen(false, ProjectKey::local("/work/app"));
    EXPECT_FALSE(f.window->folds().isEarlierOpen(ProjectKey::local("/work/app")));
    EXPECT_TRUE(f.window->layout().earlierFoldsTouched());
    // The saved set names /work/app only. /work/old has an earlier session too, but no current one
    // beside it, so it belongs to the fold of dormant folders, which has its own switch.
    f.window->folds().setEveryEarlierOpen(true);
    EXPECT_EQ(f.window->layout().openEarlier(),
              std::set<ProjectKey>{ProjectKey::local("/work/app")});
    f.window->folds().setEarlierProjectsOpen(false);
    EXPECT_FALSE(f.window->folds().isEarlierProjectsOpen());
}

// The split of a folder is kept between deliveries: it must follow a new settle, and a session
// the settle did not see must follow whether it runs.
TEST(EarlierFolds, TheLayoutFollowsANewSettleAndAnUnsettledSessionsRun) {
    Folds f(true);
    ASSERT_EQ(f.window->folds().listLayout().current.size(), 1u);

    // The same eight days of prompts as in the fixture, but now the three sessions were used just
    // now, so /work/old moves from the dormant groups to the current ones.
    ListActivity activity;
    for (int ago = 0; ago < 8; ++ago)
        activity.promptTimes.push_back(f.fixture.clock->now() - std::chrono::hours(24 * ago));
    for (const char *k : {"claude:now", "claude:then", "claude:old"})
        activity.threads[ActivityThread::session(key(k))] = {f.fixture.clock->now(), false};
    f.window->tiers().applyTiers(activity);
    EarlierFolds::ListLayout layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.current.size(), 2u) << "every session is current after the settle";
    EXPECT_TRUE(layout.current[0].earlier.empty());
    EXPECT_TRUE(layout.dormant.empty());

    // Back to the first settle, then a session the settle never saw arrives in the old folder.
    f.window->tiers().applyTiers([&] {
        // Only the two earlier sessions get their old date back; claude:now keeps the entry copied
        // from the activity above, so /work/app stays a current folder.
        ListActivity first = activity;
        const Date longAgo = f.fixture.clock->now() - std::chrono::hours(24 * 60);
        first.threads[ActivityThread::session(key("claude:then"))] = {longAgo, false};
        first.threads[ActivityThread::session(key("claude:old"))] = {longAgo, false};
        return first;
    }());
    // No settle follows this row, so the activity has no entry for it and its tier can rest only
    // on whether it runs.
    f.addRow("claude:unseen", "/work/old");
    ASSERT_TRUE(f.fixture.waitFor([&] { return f.window->browser().rows().size() == 4; }));
    layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.dormant.size(), 1u) << "an old session that does not run is earlier";
    EXPECT_EQ(layout.dormant[0].sessions.size(), 2u);

    // Settling lets the window hear of the run before the layout is asked for. The tiers are not
    // applied again, so the run alone moves the folder to the current groups.
    f.recordRun("claude:unseen", 1);
    f.settle();
    layout = f.window->folds().listLayout();
    EXPECT_TRUE(layout.dormant.empty()) << "its run makes it current";
    ASSERT_EQ(layout.current.size(), 2u);
    EXPECT_EQ(keysOf(layout.current[1].current), std::vector<std::string>{"claude:unseen"});
    EXPECT_EQ(keysOf(layout.current[1].earlier), std::vector<std::string>{"claude:old"})
        << "the settled session beside it keeps its tier";

    // The folder's rows are the same ones as at the last split: what their tiers rest on is
    // kept, and the unseen session is still asked whether it runs.
    f.recordRun("claude:unseen", 1, 0, std::nullopt, std::nullopt, ExitStatus::exited(0));
    f.settle();
    layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.dormant.size(), 1u) << "its run ended: earlier again";
    EXPECT_EQ(keysOf(layout.dormant[0].sessions),
              (std::vector<std::string>{"claude:old", "claude:unseen"}));

    // A new row arrives before the kept ones; then one of them leaves.
    f.addRow("claude:older", "/work/old");
    ASSERT_TRUE(f.fixture.waitFor([&] { return f.window->browser().rows().size() == 5; }));
    layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.dormant.size(), 1u);
    EXPECT_EQ(layout.dormant[0].sessions.size(), 3u);
    // A second run brings claude:unseen back to current. The two left in the fold are claude:old,
    // which was settled as earlier, and claude:older, which was not settled and does not run.
    f.recordRun("claude:unseen", 2);
    f.settle();
    layout = f.window->folds().listLayout();
    ASSERT_EQ(layout.current.size(), 2u) << "a kept unseen row still follows its run";
    EXPECT_EQ(keysOf(layout.current[1].current), std::vector<std::string>{"claude:unseen"});
    EXPECT_EQ(layout.current[1].earlier.size(), 2u);
}

TEST(EarlierFolds, WordsItsHelpAndTitle) {
    EXPECT_EQ(EarlierFolds::earlierHelp(1),
              "1 session you haven\u2019t used in your last 7 working days");
    EXPECT_EQ(EarlierFolds::earlierHelp(3),
              "3 sessions you haven\u2019t used in your last 7 working days");
    EXPECT_EQ(EarlierFolds::earlierProjectsHelp(1),
              "1 folder with nothing used in your last 7 working days");
    EXPECT_EQ(EarlierFolds::earlierProjectsHelp(2),
              "2 folders with nothing used in your last 7 working days");
    Folds f;
    EXPECT_EQ(f.window->folds().projectListTitle(), "Recent Folders");
}

} // namespace
} // namespace corvane::ui
