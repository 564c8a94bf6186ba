/*
 * Follows usage data from single events to the parameters of a report. A UsageWeek files events
 * under calendar days and keeps counts, versions and features; weeks can be merged and stored as
 * JSON. UsageReport::make then combines a week with facts about the machine and the moment of the
 * check, and leaves out what does not fit its pattern. Nearly all dates here go through one fixed
 * calendar, so the expected day names do not depend on the zone of the machine that runs the
 * tests.
 */
#include "model/Calendar.h"
#include "model/Json.h"
#include "model/UsageReport.h"
#include "model/UsageWeek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace corvane;
using Feature = UsageWeek::Feature;
using Hosting = UsageWeek::Hosting;

namespace {

// One hour ahead of UTC all year, without daylight saving. A moment at 23:30 UTC therefore already
// belongs to the next day here.
const Calendar berlin = Calendar::fixedOffset(3600);

// Reads the parts in the fixed calendar. Noon as the default keeps a moment well away from both
// midnights; the result is dereferenced at once, so pass only dates that exist.
Date at(int year, int month, int day, int hour = 12, int minute = 0) {
    return *berlin.date({year, month, day, hour, minute, 0, 0});
}

// A valid starting point that tests change one field at a time. The week starts on 1 March at noon
// and now is 8 March at noon, exactly the seven days after which a check carries details.
UsageReport::Inputs inputs() {
    UsageReport::Inputs in;
    in.osMajor = 6;
    in.architecture = UsageReport::Architecture::x86_64;
    in.sharing = true;
    in.checksAutomatically = true;
    in.week = UsageWeek(at(2025, 3, 1));
    in.installed = "2025-02";
    in.now = at(2025, 3, 8);
    in.calendar = berlin;
    return in;
}

// Keeps the order of the parameters, so comparing the result also pins the order in which they are
// reported.
std::vector<std::string> keys(const std::vector<UsageReport::Parameter> &parameters) {
    std::vector<std::string> out;
    for (const auto &p : parameters)
        out.push_back(p.key);
    return out;
}

} // namespace

TEST(CalendarTest, CountsDaysInItsOwnTimeZone) {
    Date lateEvening = *Calendar::utc().date({2025, 3, 4, 23, 30, 0, 0});
    EXPECT_EQ(Calendar::utc().components(lateEvening)->day, 4);
    EXPECT_EQ(berlin.components(lateEvening)->day, 5);
    // Weekdays count from Sunday as 1, which makes Wednesday 4.
    EXPECT_EQ(berlin.components(lateEvening)->weekday, 4); // a Wednesday
    // From 5 March 00:30, five days back is 28 February and six is the 27th. Counted in UTC the
    // same moment would fall on the 26th.
    Date back = *berlin.addingDays(-6, at(2025, 3, 5, 0, 30));
    EXPECT_EQ(UsageWeek::day(back, berlin), "2025-02-27");
    EXPECT_EQ(UsageWeek::month(back, berlin), "2025-02");
    EXPECT_EQ(*berlin.startOfDay(at(2025, 3, 5, 17)), at(2025, 3, 5, 0));
}

// In the system's own zone a day starts where mktime says, also on the days whose midnight the
// clock skips (Santiago, Havana, Beirut in spring), shows twice (Havana in autumn), moves by half
// an hour (Lord Howe), or that a zone skipped whole (Apia, 2011-12-30).
TEST(CalendarTest, ADayInTheLocalZoneStartsWhereMktimeSays) {
    // The value is copied into a string because the setenv calls below may invalidate the pointer.
    // An unset variable stays distinct from an empty one.
    const char *kept = std::getenv("TZ");
    const std::optional<std::string> before =
        kept ? std::optional<std::string>(kept) : std::nullopt;
    // The expected start of day, worked out by the C library: break the moment into local parts,
    // clear the time and convert back. Rounding down drops any fraction of a second towards the
    // past.
    const auto reference = [](Date moment) -> std::optional<Date> {
        auto seconds = static_cast<std::time_t>(std::floor(date::secondsSince1970(moment)));
        std::tm parts{};
        if (!localtime_r(&seconds, &parts))
            return std::nullopt;
        parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
        // Daylight saving may differ between the moment and its midnight, so mktime has to decide
        // it; keeping the flag from localtime_r could shift the result by the length of the
        // change.
        parts.tm_isdst = -1;
        const std::time_t midnight = std::mktime(&parts);
        return date::fromSecondsSince1970(static_cast<double>(midnight));
    };
    for (const char *zone : {"Europe/Berlin", "America/Santiago", "America/Havana", "Asia/Beirut",
                             "Australia/Lord_Howe", "Pacific/Apia"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Made after tzset, once for each zone, so that it describes the zone just set.
        const Calendar local = Calendar::current();
        const Date first = *Calendar::utc().date({2011, 1, 1, 0, 0, 0, 0});
        // A step of 97 minutes shares no factor with the 1440 minutes of a day, so the samples
        // drift through the hours instead of hitting the same times daily. The three years from
        // 2011 include the day Apia skipped.
        for (Date moment = first; moment < first + std::chrono::hours(24 * 365 * 3);
             moment += std::chrono::minutes(97)) {
            ASSERT_EQ(local.startOfDay(moment), reference(moment))
                << zone << " at " << date::secondsSince1970(moment);
        }
    }
    // A variable that was unset is unset again rather than left empty, because an empty TZ selects
    // UTC and not the system's zone.
    if (before)
        ::setenv("TZ", before->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(UsageWeekTest, RecordsEvents) {
    UsageWeek week(at(2025, 3, 1));
    week.record(UsageWeek::Opened{}, at(2025, 3, 1), berlin);
    EXPECT_EQ(week.days, std::set<std::string>{"2025-03-01"});
    // Opening the app marks the day and touches no counter.
    EXPECT_EQ(week.started + week.resumed + week.unclean, 0);

    // One event changes three things: the counter, the version cut to its first two numbers, and
    // the remote feature, which the last argument switches on.
    week.record(UsageWeek::Started{ProviderID::claudeCode, "2.1.14 (Claude Code)", true},
                at(2025, 3, 1, 23, 59), berlin);
    EXPECT_EQ(week.started, 1);
    EXPECT_EQ(week.claudeCode, "2.1");
    EXPECT_TRUE(week.used.count(Feature::remote));
    // "beta" holds no version number, so the 2.1 recorded before stays. Two minutes after the
    // previous event it is already 2 March, which adds a second day.
    week.record(UsageWeek::Resumed{ProviderID::claudeCode, "beta", false}, at(2025, 3, 2, 0, 1),
                berlin);
    EXPECT_EQ(week.claudeCode, "2.1");
    EXPECT_EQ(week.resumed, 1);
    EXPECT_EQ(week.days.size(), 2u);

    // A plain run notes the version of its provider but does not count as a started session.
    week.record(UsageWeek::Ran{ProviderID::codex, "codex-cli 0.46.0"}, at(2025, 3, 2), berlin);
    EXPECT_EQ(week.codex, "0.46");
    EXPECT_EQ(week.started, 1);

    // The last event does not simply win: bundled leaves an earlier path in place, whereas none
    // replaces it.
    week.record(UsageWeek::Hosted{Hosting::path}, at(2025, 3, 2), berlin);
    week.record(UsageWeek::Hosted{Hosting::bundled}, at(2025, 3, 2), berlin);
    EXPECT_EQ(week.tmux, Hosting::path);
    week.record(UsageWeek::Hosted{Hosting::none}, at(2025, 3, 2), berlin);
    EXPECT_EQ(week.tmux, Hosting::none);

    week.record(UsageWeek::EndedWithoutQuitting{}, at(2025, 3, 2), berlin);
    EXPECT_EQ(week.unclean, 1);
}

TEST(UsageWeekTest, CountsTheDaysOpenInTheLastSevenDays) {
    UsageWeek week(at(2025, 3, 1));
    for (int day = 1; day <= 9; ++day)
        week.record(UsageWeek::Opened{}, at(2025, 3, day), berlin);
    // The window is the day asked about and the six before it: 3 to 9 March, so two of the nine
    // recorded days fall out.
    EXPECT_EQ(week.daysOpen(at(2025, 3, 9), berlin), 7);

    UsageWeek sparse(at(2025, 3, 1));
    sparse.record(UsageWeek::Opened{}, at(2025, 3, 1), berlin);
    sparse.record(UsageWeek::Opened{}, at(2025, 3, 9), berlin);
    // Whole days are compared, not times: at 00:05 on the 9th the opening recorded for noon that
    // day already counts, while 1 March is outside the window.
    EXPECT_EQ(sparse.daysOpen(at(2025, 3, 9, 0, 5), berlin), 1);
    // The window here is 2 to 8 March. The 9th lies after it and is not counted either.
    EXPECT_EQ(sparse.daysOpen(at(2025, 3, 8), berlin), 0);
}

TEST(UsageWeekTest, MergesWeeks) {
    UsageWeek a(at(2025, 3, 3));
    a.claudeCode = "2.0";
    a.started = 2;
    a.days = {"2025-03-03"};
    a.used = {Feature::editor};
    UsageWeek b(at(2025, 3, 1));
    b.started = 3;
    b.days = {"2025-03-01"};
    b.used = {Feature::files};
    b.tmux = Hosting::path;

    // Merging takes the earlier start in either direction, adds the counters (2 + 3 = 5) and
    // unites the sets. A version or host known to one side only is kept.
    UsageWeek ab = a.merged(b);
    EXPECT_EQ(ab.start, at(2025, 3, 1));
    EXPECT_EQ(b.merged(a).start, at(2025, 3, 1));
    EXPECT_EQ(ab.claudeCode, "2.0");
    EXPECT_EQ(ab.started, 5);
    EXPECT_EQ(ab.days.size(), 2u);
    EXPECT_EQ(ab.used, (std::set<Feature>{Feature::editor, Feature::files}));
    EXPECT_EQ(ab.tmux, Hosting::path);
    b.claudeCode = "2.1";
    // With a version on both sides the result is 2.1 from b, although b's week began earlier.
    EXPECT_EQ(a.merged(b).claudeCode, "2.1");
}

TEST(UsageWeekTest, StoresItsJsonForm) {
    UsageWeek empty(at(2025, 3, 1));
    Json stored = empty.toJson();
    std::vector<std::string> names;
    for (const auto &item : stored.items())
        names.push_back(item.key());
    // Versions and the tmux host are left out while unset. The comparison also fixes the order of
    // the keys.
    EXPECT_EQ(names,
              (std::vector<std::string>{"start", "days", "started", "resumed", "used", "unclean"}));
    EXPECT_EQ(UsageWeek::fromJson(json::parse(json::dump(stored))), empty);

    UsageWeek full = empty;
    full.record(UsageWeek::Started{ProviderID::codex, "0.46.1", true}, at(2025, 3, 2), berlin);
    full.record(UsageWeek::Hosted{Hosting::path}, at(2025, 3, 2), berlin);
    EXPECT_EQ(UsageWeek::fromJson(full.toJson()), full);

    // A counter has to be present even when it is zero; a missing one is not read as 0.
    Json withoutUnclean = stored;
    withoutUnclean.erase("unclean");
    EXPECT_THROW(UsageWeek::fromJson(withoutUnclean), DecodingError);
    // One unknown feature name makes the whole week unreadable instead of being dropped.
    Json unknownFeature = stored;
    unknownFeature["used"] = {"telepathy"};
    EXPECT_THROW(UsageWeek::fromJson(unknownFeature), DecodingError);
    // Days are a set, so a repeated day in stored JSON collapses into one and is no error.
    Json repeated = stored;
    repeated["days"] = {"2025-03-01", "2025-03-01"};
    EXPECT_EQ(UsageWeek::fromJson(repeated).days.size(), 1u);
}

TEST(UsageReportTest, ReadsMinorVersions) {
    // The number may follow a word and a space, but not a letter directly, as in "v1.2". Leading
    // zeros go, so "02.010" becomes "2.10". A first number of five digits is refused, while a
    // second one is cut after four: "1.23456" gives "1.2345".
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"2.1.14 (Claude Code)", "2.1"}, {"codex-cli 0.46.0", "0.46"}, {"12345.6", std::nullopt},
        {"v1.2", std::nullopt},          {"02.010", "2.10"},           {"beta", std::nullopt},
        {"1.23456", "1.2345"},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(UsageReport::minorVersion(text), expected) << text;
    }
}

TEST(UsageReportTest, CoarsensCounts) {
    // The values sit on both sides of each limit: 5 is still "1-5" and 6 is already "6-20". A
    // negative count reads as none.
    const std::pair<std::int64_t, const char *> sessions[] = {
        {-1, "0"}, {0, "0"}, {1, "1-5"}, {5, "1-5"}, {6, "6-20"}, {20, "6-20"}, {21, "21+"}};
    for (const auto &[count, text] : sessions)
        EXPECT_EQ(UsageReport::sessions(count), text);
    const std::pair<std::int64_t, const char *> unclean[] = {
        {0, "0"}, {1, "1"}, {2, "2-5"}, {5, "2-5"}, {6, "6+"}};
    for (const auto &[count, text] : unclean)
        EXPECT_EQ(UsageReport::unclean(count), text);
}

TEST(UsageReportTest, SendsEveryCheckParametersAndDueDetails) {
    auto in = inputs();
    // Details fall due at exactly 604800 seconds, which is seven days, after the week's start; one
    // second less, tested below, is too early.
    in.now = in.week.start + std::chrono::seconds(604800);
    UsageReport report = UsageReport::make(in, UsageReport::Purpose::check);
    EXPECT_EQ(keys(report.everyCheck), (std::vector<std::string>{"os", "arch"}));
    ASSERT_TRUE(report.details);
    std::vector<std::string> detailKeys(UsageReport::detailKeys.begin(),
                                        UsageReport::detailKeys.end());
    EXPECT_EQ(keys(*report.details), detailKeys);
    EXPECT_EQ(report.everyCheck[0], (UsageReport::Parameter{"os", "6", "Linux", "6"}));

    in.now -= std::chrono::seconds(1);
    report = UsageReport::make(in, UsageReport::Purpose::check);
    EXPECT_FALSE(report.details);
    // Without details the full list is just what goes with each check.
    EXPECT_EQ(report.parameters(), report.everyCheck);

    // Now almost two days past due, so time no longer holds the details back; turning automatic
    // checks off does.
    in.now += std::chrono::hours(48);
    in.checksAutomatically = false;
    EXPECT_FALSE(UsageReport::make(in, UsageReport::Purpose::check).details);
    // A preview shows the sixteen details even with sharing and automatic checks off, as it is not
    // a check.
    in.sharing = false;
    EXPECT_EQ(UsageReport::make(in, UsageReport::Purpose::preview).details->size(), 16u);

    in.firstCheck = true;
    EXPECT_EQ(keys(UsageReport::make(in, UsageReport::Purpose::check).everyCheck),
              (std::vector<std::string>{"os", "arch", "first"}));
    // Two calls with equal inputs must give equal reports, so nothing may come from the clock or
    // from chance.
    EXPECT_EQ(UsageReport::make(in, UsageReport::Purpose::check),
              UsageReport::make(in, UsageReport::Purpose::check));
}

TEST(UsageReportTest, LeavesOutParametersOutsideTheirPatterns) {
    auto in = inputs();
    // Both values lie just outside the accepted range. The parameter disappears, while the
    // architecture beside it is still reported.
    for (std::int64_t os : {0, 1000}) {
        in.osMajor = os;
        EXPECT_EQ(keys(UsageReport::make(in, UsageReport::Purpose::check).everyCheck),
                  std::vector<std::string>{"arch"});
    }
    // A year before the accepted ones, a thirteenth month and an empty text each drop one detail,
    // leaving 15 of 16; the others keep their order.
    for (const char *installed : {"1999-12", "2025-13", ""}) {
        in.installed = installed;
        auto details = *UsageReport::make(in, UsageReport::Purpose::preview).details;
        EXPECT_EQ(details.size(), 15u);
        EXPECT_EQ(details[1].key, "days");
    }
    // Keys are compared with their case, and a value must fit the pattern of its own key: a
    // version has two numbers, so 2.1 passes and 2.1.3 does not.
    EXPECT_FALSE(UsageReport::isWellFormed({"OS", "6", "", ""}));
    EXPECT_FALSE(UsageReport::isWellFormed({"first", "true", "", ""}));
    EXPECT_FALSE(UsageReport::isWellFormed({"claude", "2.1.3", "", ""}));
    EXPECT_TRUE(UsageReport::isWellFormed({"claude", "2.1", "", ""}));
}

TEST(UsageReportTest, ShowsTheWeekInTheUsersWords) {
    auto in = inputs();
    in.week.claudeCode = "2.1";
    in.week.record(UsageWeek::Opened{}, at(2025, 3, 7), berlin);
    in.week.record(UsageWeek::Hosted{Hosting::path}, at(2025, 3, 7), berlin);
    auto details = *UsageReport::make(in, UsageReport::Purpose::preview).details;
    // Returns a copy of the entry and expects the key to be present, since the iterator is
    // dereferenced unchecked. The list is captured by reference, so after the reassignment below
    // the same lambda searches the new one.
    auto find = [&](const char *key) {
        return *std::find_if(details.begin(), details.end(),
                             [&](const auto &p) { return p.key == key; });
    };
    EXPECT_EQ(find("days").displayValue, "1 of 7");
    EXPECT_EQ(find("claude").value, "2.1");
    // A provider that was not used is reported as "0" rather than left out, so the number of
    // details stays the same.
    EXPECT_EQ(find("codex").value, "0");
    EXPECT_EQ(find("codex").displayValue, "Not used");
    EXPECT_EQ(find("tmux"), (UsageReport::Parameter{"tmux", "path", "tmux", "From PATH"}));
    EXPECT_EQ(find("notice").displayValue, "Not shown");
    // A week in which no host was recorded is reported as bundled.
    in.week.tmux.reset();
    details = *UsageReport::make(in, UsageReport::Purpose::preview).details;
    EXPECT_EQ(find("tmux"), (UsageReport::Parameter{"tmux", "bundled", "tmux", "Bundled"}));
}

TEST(UsageReportTest, ReadsTheSystemsOwnNames) {
    EXPECT_EQ(UsageReport::osMajor("6.1.0-18-amd64"), 6);
    // Text without a leading number gives 0, a value that the report then leaves out as outside
    // its range.
    EXPECT_EQ(UsageReport::osMajor("x"), 0);
    EXPECT_EQ(UsageReport::architecture("aarch64"), UsageReport::Architecture::arm64);
    EXPECT_EQ(UsageReport::architecture("x86_64"), UsageReport::Architecture::x86_64);
    EXPECT_FALSE(UsageReport::architecture("riscv64"));
}
