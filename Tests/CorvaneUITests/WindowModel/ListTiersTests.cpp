/*
 * Checks how a window's list splits its rows between the current and earlier tiers, and when that
 * split is made anew. The tests add sessions to the fixture's store, restore a window and wait for
 * its rows or for a settled thread before they ask the tiers for anything. A settle records the
 * threads it saw: tier() answers from that record for a known thread and falls back to the row's
 * own activity and pin for others. Delays are stepped through with the fixture's advance(), so the
 * timing checks count exact milliseconds of its clock.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/WindowModel/ListTiers.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

// In seconds, because a row's lastActivity is a plain count of seconds, while prompt times are
// clock time points.
constexpr double oneDay = 86400;

// Prompts on each of the given days (counted back from the fixture's now, in whole days).
ListActivity promptsOn(const ActionsFixture &f, std::vector<int> daysAgo) {
    // Leaves the threads empty: a caller that wants a thread to count as seen adds it to the
    // result.
    ListActivity activity;
    // Steps are 24-hour spans back from the same time of day, so 0 is now itself and 30 is 720
    // hours ago.
    for (int ago : daysAgo)
        activity.promptTimes.push_back(f.fixture.clock->now() - std::chrono::hours(24 * ago));
    return activity;
}

// Gives the moment in the unit rows carry, seconds since the reference date, so it can go straight
// into lastActivity.
double secondsAgo(const ActionsFixture &f, double seconds) {
    return date::secondsSinceReferenceDate(f.fixture.clock->now()) - seconds;
}

// A thread the settle saw is ruled by its last prompt alone, whatever the row says. A thread it
// did not see is ruled by the row: current when pinned or active since the first recent day,
// earlier otherwise.
TEST(ListTiers, SettlesRowsByTheirThreadsLastPromptAndRulesLaterRowsByTheInterimRule) {
    ActionsFixture f;
    f.fixture.addSession("claude:new", "2026-12-16 10:00:00.000");
    f.fixture.addSession("claude:old", "2020-01-01 10:00:00.000");
    auto window = f.fixture.restoredWindow();
    // Recent days begin at a calendar's midnight, so the calendar is fixed before the tiers are
    // applied; otherwise the cut would move with the time zone of the computer running the test.
    window->tiers().setCalendar(Calendar::utc());
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 2; }));
    // The session from 2020 is the telling one: with nothing settled yet, even a row this old is
    // not put in the earlier tier.
    EXPECT_EQ(window->tiers().tier(SessionRow{.key = "claude:old"}.summary()), ListTier::current)
        << "everything is current before the first settle";

    // Eight days in a row and one a month back. The cases below need the cut to fall after the
    // prompt of 30 days ago and no later than one day ago.
    ListActivity activity = promptsOn(f, {0, 1, 2, 3, 4, 5, 6, 7, 30});
    // These entries are what makes the two threads seen. The times are set by hand, so the
    // verdicts rest on them and not on the dates the sessions were stored with.
    activity.threads[ActivityThread::session(key("claude:new"))] = {f.fixture.clock->now(), false};
    activity.threads[ActivityThread::session(key("claude:old"))] = {
        f.fixture.clock->now() - std::chrono::hours(24 * 30), false};
    // Hands the activity over directly instead of having the store read for it, and the result is
    // there on return, with no wait.
    window->tiers().applyTiers(activity);
    ASSERT_TRUE(window->tiers().settledTiers());
    ASSERT_TRUE(window->tiers().settledTiers()->recentSince);
    // The start of the first recent day, in the rows' seconds.
    const double since =
        date::secondsSinceReferenceDate(*window->tiers().settledTiers()->recentSince);

    // The pin is tried on both sides: it lifts an unseen old row to current but leaves a seen
    // earlier thread where it is. The two rows around the cut show that it is inclusive: activity
    // at exactly since is current, one second less is earlier.
    struct Case {
        const char *what;
        SessionSummary row;
        ListTier tier;
    } cases[] = {
        {"a seen thread prompted today", SessionRow{.key = "claude:new"}.summary(),
         ListTier::current},
        {"a seen thread prompted a month ago", SessionRow{.key = "claude:old"}.summary(),
         ListTier::earlier},
        {"a seen earlier thread stays earlier when pinned",
         SessionRow{.key = "claude:old", .isPinned = true}.summary(), ListTier::earlier},
        {"an unseen recent row",
         SessionRow{.key = "claude:x", .lastActivity = secondsAgo(f, oneDay)}.summary(),
         ListTier::current},
        {"an unseen old row",
         SessionRow{.key = "claude:y", .lastActivity = secondsAgo(f, 40 * oneDay)}.summary(),
         ListTier::earlier},
        {"an unseen row as the first recent day starts",
         SessionRow{.key = "claude:v", .lastActivity = since}.summary(), ListTier::current},
        {"an unseen row the second before",
         SessionRow{.key = "claude:w", .lastActivity = since - 1}.summary(), ListTier::earlier},
        {"an unseen old pinned row",
         SessionRow{.key = "claude:z", .lastActivity = secondsAgo(f, 40 * oneDay), .isPinned = true}
             .summary(),
         ListTier::current},
    };
    for (const Case &c : cases)
        EXPECT_EQ(window->tiers().tier(c.row), c.tier) << c.what;
}

// False both before the first settle and after a settle that did not include the thread, so a test
// that expects false also establishes that the row itself has arrived.
bool sawRow(const AppModel &window, const std::string &k) {
    const auto &settled = window.tiers().settledTiers();
    return settled && settled->seen.contains(ActivityThread::session(key(k)));
}

// While the first index pass runs, each delivery of rows restarts the half-second wait, so a burst
// of deliveries ends in one settle. Once the pass is over, a delivery settles just when it was
// asked for beforehand.
TEST(ListTiers, RowsDuringTheFirstIndexPassSettleOnceAfterAQuietHalfSecond) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
    auto window = f.fixture.restoredWindow();
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 1; }));
    window->tiers().tiersSawRows(); // the first rows settle at once
    f.fixture.settle();
    EXPECT_TRUE(sawRow(*window, "claude:a"));

    f.fixture.addSession("claude:b", "2026-12-16 11:00:00.000");
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 2; }));
    window->tiers().tiersSawRows();
    f.fixture.advance(std::chrono::milliseconds(300));
    window->tiers().tiersSawRows(); // replaces the pending settle
    // Now 600 ms have passed since the first delivery of claude:b but 300 ms since the second. Had
    // the second not replaced the pending settle, the row would already be seen.
    f.fixture.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(sawRow(*window, "claude:b"));
    // Brings the time since the last delivery to 550 ms, just past the half second.
    f.fixture.advance(std::chrono::milliseconds(250));
    EXPECT_TRUE(sawRow(*window, "claude:b"));

    // After the first index pass, deliveries do not settle; a changed filter does.
    f.fixture.indexStatus.settled();
    f.fixture.addSession("claude:c", "2026-12-16 12:00:00.000");
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 3; }));
    window->tiers().tiersSawRows();
    // Twice the usual delay, so a settle that was merely pending would have run by now.
    f.fixture.advance(std::chrono::seconds(1));
    EXPECT_FALSE(sawRow(*window, "claude:c"));
    // This arms the settle and the next call of tiersSawRows() carries it out, so the order
    // matters. It runs without a delay: settling the fixture is enough, and the clock is not
    // advanced.
    window->tiers().settleOnNextRows();
    window->tiers().tiersSawRows();
    f.fixture.settle();
    EXPECT_TRUE(sawRow(*window, "claude:c"));
}

// The store's activity is read once at a time: settles asked while a read runs wait for it,
// and the newest of them then reads and settles; none is lost.
TEST(ListTiers, SettlesAskedWhileTheActivityIsReadSettleOnceItEnds) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
    auto window = f.fixture.restoredWindow();
    // Waits for the thread to be seen, not just for its row, so the first settle is over before
    // claude:b arrives.
    ASSERT_TRUE(f.fixture.waitFor([&] { return sawRow(*window, "claude:a"); }));
    f.fixture.addSession("claude:b", "2026-12-16 11:00:00.000");
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 2; }));
    // The clock has not moved since the delivery, so whatever makes claude:b seen below must come
    // from the settles asked for there.
    ASSERT_FALSE(sawRow(*window, "claude:b")) << "the delivery's own settle waits its delay";

    for (int round = 0; round < 2; ++round) {
        // The first starts a read; those after it wait for that read to end.
        for (int asked = 0; asked < 3; ++asked)
            window->tiers().settleTiers(Duration::zero());
        // One wait covers the three requests. Their delay is zero, so the clock needs no advance.
        f.fixture.settle();
        EXPECT_TRUE(sawRow(*window, "claude:b")) << "round " << round;
    }
    // A settle asked after the waits read as ever.
    f.fixture.addSession("claude:c", "2026-12-16 12:00:00.000");
    ASSERT_TRUE(f.fixture.waitFor([&] { return window->browser().rows().size() == 3; }));
    // The second round could not show a fresh read, as claude:b was seen by then. This new row
    // can: it becomes seen only if another read starts after the earlier waits.
    ASSERT_FALSE(sawRow(*window, "claude:c"));
    window->tiers().settleTiers(Duration::zero());
    f.fixture.settle();
    EXPECT_TRUE(sawRow(*window, "claude:c"));
}

} // namespace
} // namespace corvane::ui
