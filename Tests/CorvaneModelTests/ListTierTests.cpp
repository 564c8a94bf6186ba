/*
 * Checks how sessions are sorted into the current and earlier parts of a list. WorkingDays reduces
 * prompt times to distinct calendar days, newest first, and ListTierRule measures a session's age
 * against them, so days without prompts do not make it older. ThreadActivity supplies the last
 * prompt of the whole thread and whether it was returned to; without it the row's own last
 * activity counts. The later tests cover which sessions share a thread and how activity snapshots
 * compare.
 */
#include "SummaryFixture.h"

#include "model/ListTier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace corvane;
using corvane::testing::SummaryFields;

namespace {

// Days are counted in a zone five hours behind UTC, so that a day boundary in UTC is not one
// here; day 0 begins 2024-03-01 00:00 local.
const Calendar calendar = Calendar::fixedOffset(-5 * 3600);

// Turns a local day and time into a Date. 1709251200 is 2024-03-01 00:00 UTC, and five hours are
// added because local midnight comes later, so local(0, 0) is 05:00 UTC. Negative days lie before
// March 1.
Date local(int day, int hour, int minute = 0) {
    return date::fromSecondsSince1970(1709251200.0 + 5 * 3600 + day * 86400.0 + hour * 3600.0 +
                                      minute * 60.0);
}

// One prompt at noon on each of the given days.
WorkingDays workedOn(std::vector<int> days) {
    std::vector<Date> times;
    for (int day : days)
        times.push_back(local(day, 12));
    return WorkingDays(times, calendar);
}

// Both ends are included: range(10, 16) is seven days.
std::vector<int> range(int first, int last) {
    std::vector<int> days;
    for (int day = first; day <= last; ++day)
        days.push_back(day);
    return days;
}

const char *name(ListTier tier) {
    return tier == ListTier::current ? "current" : "earlier";
}

} // namespace

TEST(WorkingDaysTest, CollectsDistinctDaysNewestFirst) {
    // Two of the three times fall on day 0 and merge into one entry; each entry is the local
    // midnight of its day, whatever the order of the input.
    WorkingDays days({local(0, 9), local(1, 8), local(0, 17)}, calendar);
    EXPECT_EQ(days.starts(), (std::vector<Date>{local(1, 0), local(0, 0)}));

    EXPECT_TRUE(WorkingDays({}, calendar).starts().empty());

    // 23:30 and 00:30 local are one UTC day but two days of the calendar given.
    std::vector<Date> aroundMidnight{local(0, 23, 30), local(1, 0, 30)};
    EXPECT_EQ(WorkingDays(aroundMidnight, calendar).starts().size(), 2u);
    EXPECT_EQ(WorkingDays(aroundMidnight, Calendar::utc()).starts().size(), 1u);
}

TEST(WorkingDaysTest, StartOfTheNthNewestDay) {
    WorkingDays days = workedOn({0, 3, 4});
    EXPECT_EQ(days.start(1), local(4, 0));
    EXPECT_EQ(days.start(3), local(0, 0));
    // Counting starts at 1 for the newest day, so 0 and negative numbers have no day, and neither
    // does 4 when only three were worked.
    for (int n : {0, -1, 4})
        EXPECT_FALSE(days.start(n)) << n;
}

TEST(WorkingDaysTest, FollowsTheLocalZoneAcrossADaylightSavingChange) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) {
        GTEST_SKIP() << "no time zone data";
    }
    const char *saved = std::getenv("TZ");
    // Copied before TZ is changed, because setenv may invalidate the text that getenv returned.
    // Afterwards saved serves only to tell whether TZ was set at all.
    std::string previous = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 2024-03-10 has 23 hours there: 00:30 EST is 05:30Z, 23:30 EDT is 03:30Z the next day.
    WorkingDays days(
        {date::fromSecondsSince1970(1710048600), date::fromSecondsSince1970(1710127800)},
        Calendar::current());
    // 05:00Z is midnight EST on that day. Both prompts belong to it: the second comes 22.5 hours
    // after midnight, yet the clock already shows 23:30.
    std::vector<Date> expected{date::fromSecondsSince1970(1710046800)};
    // Puts the zone back before the check so that later tests do not run in New York time. A TZ
    // that was not set is removed again, since an empty value would not mean the same.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(days.starts(), expected);
}

TEST(ListTierRuleTest, AgesByWorkingDays) {
    struct Case {
        const char *what;
        std::vector<int> worked;
        Date lastPrompt;
        bool returnedTo;
        ListTier expected;
    };
    // With seven, the 7th newest day is day 10. With fourteen it is still day 10, and the 14th
    // newest is day 3. A thread stays current back to the start of the 7th newest day, or of the
    // 14th if it was returned to. When fewer days than that were worked there is no limit yet,
    // which is why a returned-to thread is current with seven.
    const std::vector<int> seven = range(10, 16), fourteen = range(3, 16);
    for (const auto &c : {
             Case{"no working days", {}, local(-100, 0), false, ListTier::current},
             Case{"six working days", range(11, 16), local(-100, 0), false, ListTier::current},
             Case{"start of the 7th newest day", seven, local(10, 0), false, ListTier::current},
             Case{"end of the 7th newest day", seven, local(10, 23, 59), false, ListTier::current},
             Case{"day before, not returned to", seven, local(9, 23, 59), false, ListTier::earlier},
             Case{"day before, returned to", seven, local(9, 23, 59), true, ListTier::current},
             Case{"returned to, 14th newest day", fourteen, local(3, 0), true, ListTier::current},
             Case{"returned to, before the 14th", fourteen, local(2, 23), true, ListTier::earlier},
             Case{"not returned to, 8th newest", fourteen, local(9, 12), false, ListTier::earlier},
             // Days without prompts do not count: seven working days over thirteen days.
             Case{"a day off among working days",
                  {0, 2, 4, 6, 8, 10, 12},
                  local(1, 9),
                  false,
                  ListTier::current},
             Case{"before the first working day",
                  {0, 2, 4, 6, 8, 10, 12},
                  local(-1, 9),
                  false,
                  ListTier::earlier},
         }) {
        WorkingDays days = workedOn(c.worked);
        SummaryFields fields;
        // The row's own time is recent; with thread activity only the last prompt counts.
        fields.lastActivityAt = local(16, 12);
        ThreadActivity activity{c.lastPrompt, c.returnedTo};
        // The tiers are compared as names so that a failure prints readable text.
        EXPECT_EQ(name(ListTierRule::tier(fields.make(), activity, days, false, calendar)),
                  name(c.expected))
            << c.what;
    }
}

TEST(ListTierRuleTest, RowsWithoutThreadActivityGoByTheirOwnLastActivity) {
    struct Case {
        std::vector<int> worked;
        Date lastActivity;
        ListTier expected;
    };
    // Without thread activity the limit is the 7th newest day, even when fourteen were worked: the
    // longer limit needs a thread known to have been returned to.
    for (const auto &c : {
             Case{{}, local(-100, 0), ListTier::current},
             Case{range(11, 16), local(-100, 0), ListTier::current},
             Case{range(10, 16), local(10, 0), ListTier::current},
             Case{range(10, 16), local(9, 23, 59), ListTier::earlier},
             Case{range(3, 16), local(9, 23, 59), ListTier::earlier},
         }) {
        SummaryFields fields;
        fields.lastActivityAt = c.lastActivity;
        EXPECT_EQ(
            ListTierRule::tier(fields.make(), std::nullopt, workedOn(c.worked), false, calendar),
            c.expected)
            << c.worked.size() << " days, last at "
            << date::secondsSinceReferenceDate(c.lastActivity);
    }
}

TEST(ListTierRuleTest, LiveAndPinnedSessionsStayCurrent) {
    // The 14th newest of these days is day 7, so a last prompt on day -50 is too old even for a
    // thread that was returned to. Being live or pinned must then be what keeps the session
    // current, and being archived does not undo it.
    WorkingDays days = workedOn(range(0, 20));
    SummaryFields fields;
    fields.lastActivityAt = local(-50, 12);
    fields.isArchived = true;
    ThreadActivity old{local(-50, 12), true};
    EXPECT_EQ(ListTierRule::tier(fields.make(), old, days, false, calendar), ListTier::earlier);
    EXPECT_EQ(ListTierRule::tier(fields.make(), old, days, true, calendar), ListTier::current);
    EXPECT_EQ(ListTierRule::tier(fields.make(), std::nullopt, days, true, calendar),
              ListTier::current);
    fields.isPinned = true;
    EXPECT_EQ(ListTierRule::tier(fields.make(), old, days, false, calendar), ListTier::current);
    EXPECT_EQ(ListTierRule::tier(fields.make(), std::nullopt, days, false, calendar),
              ListTier::current);
}

TEST(ActivityThreadTest, FollowsTheConversationOnTheKeysComputer) {
    SummaryFields remote;
    remote.key = "claude:s1@0123456789ab";
    remote.conversationID = "conv";
    EXPECT_EQ(remote.make().activityThread(),
              ActivityThread::conversation(MachineID::fromRawValue("0123456789ab"), "conv"));

    // Another session of the same conversation on the same computer belongs to the same thread, so
    // activity in either counts for both.
    SummaryFields otherSegment = remote;
    otherSegment.key = "claude:s2@0123456789ab";
    EXPECT_EQ(otherSegment.make().activityThread(), remote.make().activityThread());

    // The same conversation id on this computer is a separate thread, because the machine from the
    // key is part of it.
    SummaryFields local = remote;
    local.key = "claude:s1";
    EXPECT_EQ(local.make().activityThread(), ActivityThread::conversation(std::nullopt, "conv"));
    EXPECT_NE(local.make().activityThread(), remote.make().activityThread());

    // With no conversation id the session forms a thread of its own, identified by its key.
    SummaryFields single;
    single.key = "codex:t1";
    single.provider = ProviderID::codex;
    EXPECT_EQ(single.make().activityThread(),
              ActivityThread::session(*SessionKey::fromRawValue("codex:t1")));
    // A conversation id that looks like a key is still a different thread from that session.
    single.conversationID = "codex:t1";
    EXPECT_NE(single.make().activityThread(),
              ActivityThread::session(*SessionKey::fromRawValue("codex:t1")));
}

TEST(ListActivityTest, ThreadsCompareRegardlessOfOrder) {
    auto a = ActivityThread::conversation(std::nullopt, "Caf\u00e9");
    auto b = ActivityThread::session(*SessionKey::fromRawValue("claude:x"));
    ListActivity one, other;
    one.threads.emplace(a, ThreadActivity{local(0, 1), false});
    one.threads.emplace(b, ThreadActivity{local(0, 2), true});
    other.threads.emplace(b, ThreadActivity{local(0, 2), true});
    // The same conversation as a, with the accent written as a separate code point. It must find
    // the same map entry, so the thread's hash and equality both have to treat the two spellings
    // as one.
    other.threads.emplace(ActivityThread::conversation(std::nullopt, "Cafe\u0301"),
                          ThreadActivity{local(0, 1), false});
    EXPECT_EQ(one, other);
    // The maps were filled in opposite orders, so the hash may not depend on the order in which
    // entries are visited.
    EXPECT_EQ(std::hash<ListActivity>{}(one), std::hash<ListActivity>{}(other));
    EXPECT_TRUE(one.threads.count(ActivityThread::conversation(std::nullopt, "Cafe\u0301")));

    other.promptTimes = {local(0, 1)};
    EXPECT_NE(one, other);
    EXPECT_TRUE(ListActivity::empty.threads.empty() && ListActivity::empty.promptTimes.empty());
    EXPECT_EQ(ListActivity::empty, ListActivity{});
}
