/*
 * Checks the wording and the moods of plan usage: spans, ages, percentages, token counts, window
 * titles, help texts and session costs. All of it is computed from values passed in, with `noon`
 * as the present and after() giving times around it. Where a text contains a time or a price, the
 * calendar and locale are passed in too, so the expected strings hold on any machine.
 */
#include "CorvaneUI/Usage/PlanUsagePresentation.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::ui {
namespace {

namespace P = PlanUsagePresentation;
using Limit = PlanUsage::Limit;
using Window = PlanUsage::Window;
using Mood = LimitMood;

// 2026-03-04 12:00:00 UTC, a Wednesday.
const Date noon = date::fromSecondsSince1970(1772625600);

// Negative seconds give a time before noon. The cast is needed because a duration in double does
// not convert implicitly to the integral ticks of a clock.
Date after(double seconds) {
    return noon +
           std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// Fixes the locale to US English and the zone to GMT, so that noon reads as 12:00 PM wherever the
// test runs.
struct English {
    icu::Locale locale{"en_US"};
    std::unique_ptr<icu::Calendar> calendar;
    English() {
        // ICU functions return at once when handed a status that already holds a failure, so it
        // has to start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        // createInstance takes ownership of the zone it is given. getGMT returns a shared object
        // that ICU owns, hence the clone.
        calendar.reset(
            icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    }
};

TEST(PlanUsagePresentation, SpansAgesPercentsAndTokens) {
    // At most two units are shown and the rest is cut: 90060 seconds are 1 day, 1 hour and 1
    // minute, but the minute is dropped. Anything under a minute, negative spans included, reads
    // the same.
    const std::vector<std::pair<double, std::string>> spans{
        {59, "under a minute"}, {-5, "under a minute"}, {300, "5 min"},     {3600, "1 h"},
        {3660, "1 h 1 min"},    {86400, "1 d"},         {90000, "1 d 1 h"}, {90060, "1 d 1 h"}};
    for (const auto &[seconds, text] : spans)
        EXPECT_EQ(P::span(seconds), text) << seconds;

    // The time read comes first and the present second, so -30 is a reading from the future, which
    // counts as just now.
    const std::vector<std::pair<double, std::string>> ages{{-30, "just now"},
                                                           {59, "just now"},
                                                           {60, "1 min ago"},
                                                           {7200, "2 h ago"},
                                                           {86400, "1 d ago"}};
    for (const auto &[seconds, text] : ages)
        EXPECT_EQ(P::age(noon, after(seconds)), text) << seconds;

    // Percentages are cut, not rounded: 99.99 stays at 99%, so 100% appears only when the limit is
    // used up. A trace above 0 reads as under 1%.
    const std::vector<std::pair<double, std::string>> percents{
        {0.5, "<1%"}, {0, "0%"}, {99.99, "99%"}, {100, "100%"}};
    for (const auto &[value, text] : percents)
        EXPECT_EQ(P::percent(value), text) << value;

    // Counts are rounded, and the unit changes where rounding would overflow it: 999,500 would
    // become 1000k and so reads 1.0M. Likewise 9,950,000 would become 10.0M and loses its decimal.
    const std::vector<std::pair<std::int64_t, std::string>> counts{
        {999, "999"},      {1499, "1k"},        {999'499, "999k"},
        {999'500, "1.0M"}, {9'940'000, "9.9M"}, {9'950'000, "10M"}};
    for (const auto &[count, text] : counts)
        EXPECT_EQ(P::tokens(count), text) << count;
}

TEST(PlanUsagePresentation, WindowTitlesByAgent) {
    // Other windows are named by their length in minutes: 300 is 5 hours, 10080 is 7 days, and 90
    // is no whole number of hours and stays in minutes. Without a length the window's own name is
    // used, with a capital first letter.
    const std::vector<std::tuple<Window, ProviderID, std::string>> cases{
        {Window::session(), ProviderID::claudeCode, "Current session"},
        {Window::session(), ProviderID::codex, "5-hour limit"},
        {Window::weekly(), ProviderID::claudeCode, "Current week (all models)"},
        {Window::weekly(), ProviderID::codex, "Weekly limit"},
        {Window::weeklyModel("Opus"), ProviderID::codex, "Current week (Opus)"},
        {Window::other("x", 300), ProviderID::codex, "5-hour limit"},
        {Window::other("x", 10080), ProviderID::claudeCode, "7-day limit"},
        {Window::other("x", 90), ProviderID::claudeCode, "90-minute limit"},
        {Window::other("burst window", std::nullopt), ProviderID::claudeCode, "Burst window"},
    };
    for (const auto &[window, provider, text] : cases)
        EXPECT_EQ(P::title(window, provider), text) << window.id();
}

TEST(PlanUsagePresentation, OnlyLimitsAndReadingsWorthShowing) {
    const PlanUsage usage(
        ProviderID::claudeCode, std::nullopt,
        {Limit(Window::session(), 0, after(3600), std::nullopt),
         Limit(Window::other("x", std::nullopt), 0.5, std::nullopt, std::nullopt)},
        noon, PlanUsage::Source::response);
    // The session limit is kept although nothing of it is used, so a low percentage alone does not
    // hide a limit.
    ASSERT_EQ(P::shownLimits(usage).size(), 1u);
    EXPECT_EQ(P::shownLimits(usage)[0].window, Window::session());

    EXPECT_EQ(P::current({usage}, noon).size(), 1u);
    // At 3600 the session window resets at that very moment, which already counts as reset, and
    // the reading goes with it.
    EXPECT_TRUE(P::current({usage}, after(3600)).empty()) << "every shown limit has reset";
}

TEST(PlanUsagePresentation, MoodsFollowTheRunwayWithHysteresisAndAFloor) {
    // Half of the five-hour window is still to come.
    const Date now = after(0);
    // The window lasts 18000 seconds, so the default of 9000 to the reset is its middle.
    auto limit = [](double used, double secondsToReset = 9000) {
        return Limit(Window::session(), used, after(secondsToReset), std::nullopt);
    };
    EXPECT_EQ(P::mood(limit(40), now, std::nullopt), Mood::letsGo);
    EXPECT_EQ(P::mood(limit(55), now, std::nullopt), Mood::allChill);
    // 52.5 lies in the band where the mood before decides: with none it is allChill, but a limit
    // that was at letsGo stays there. This keeps the mood from flickering around a boundary.
    EXPECT_EQ(P::mood(limit(52.5), now, std::nullopt), Mood::allChill);
    EXPECT_EQ(P::mood(limit(52.5), now, Mood::letsGo), Mood::letsGo);
    // At an even pace the 8% left would last 0.08 * 18000 = 1440 seconds, past the reset in 900.
    // The pace alone gives no cause for worry; the small remainder does.
    EXPECT_EQ(P::mood(limit(92, 900), now, std::nullopt), Mood::worried) << "under 10% left";
    EXPECT_EQ(P::mood(limit(100), now, std::nullopt), Mood::dead);
    // Once the reset has passed, the 30 percent no longer matters.
    EXPECT_EQ(P::mood(limit(30, -1), now, std::nullopt), Mood::refilled);
}

// The symbol has to stay the same for equal arguments, or it would change each time it is drawn.
// The test checks only that it comes from the mood's list, not which one it is.
TEST(PlanUsagePresentation, SymbolsAreFixedPerSeedAndMood) {
    const std::string first = P::emoji(Window::session(), ProviderID::claudeCode, Mood::panic, 7);
    EXPECT_EQ(P::emoji(Window::session(), ProviderID::claudeCode, Mood::panic, 7), first);
    const auto &panic = P::symbols(Mood::panic);
    EXPECT_NE(std::find(panic.begin(), panic.end(), first), panic.end());
    // The seed does not change between calls within one run.
    EXPECT_EQ(P::launchSeed(), P::launchSeed());
    for (Mood mood : {Mood::letsGo, Mood::allChill, Mood::keepingAnEye, Mood::worried, Mood::panic,
                      Mood::dead, Mood::refilled}) {
        const auto &list = P::symbols(mood);
        const std::string shown = P::emoji(Window::weekly(), ProviderID::codex, mood, 1);
        EXPECT_NE(std::find(list.begin(), list.end(), shown), list.end()) << P::name(mood);
    }
    EXPECT_EQ(P::symbols(Mood::letsGo).size(), 10u);
    EXPECT_EQ(P::symbols(Mood::refilled).size(), 5u);
}

TEST(PlanUsagePresentation, DetailLinesAndHelpTexts) {
    English en;
    // 9000 seconds after noon is 2:30 PM. The expected strings have a narrow no-break space,
    // U+202F, before AM and PM, and an ordinary space would not match.
    const Limit running(Window::session(), 40, after(9000), std::nullopt);
    EXPECT_EQ(P::detailLine(running, noon, *en.calendar, en.locale),
              "40% used, resets at 2:30\u202fPM");
    // A limit with its own observation time, here 1800 seconds ago, gets its age appended.
    EXPECT_EQ(P::limitValue(Limit(Window::session(), 40, after(9000), after(-1800)), noon,
                            *en.calendar, en.locale),
              "40% used, resets at 2:30\u202fPM. updated 30 min ago");
    const Limit reset(Window::session(), 70, after(-600), std::nullopt);
    EXPECT_EQ(P::detailLine(reset, noon, *en.calendar, en.locale),
              "Reset at 11:50\u202fAM \u00b7 no reading since");

    // The neighbouring days are named by a word, a day further off by weekday and date, and one in
    // another year by the year as well.
    EXPECT_EQ(P::moment(after(86400), noon, *en.calendar, en.locale), "tomorrow at 12:00\u202fPM");
    EXPECT_EQ(P::moment(after(-86400), noon, *en.calendar, en.locale),
              "yesterday at 12:00\u202fPM");
    EXPECT_EQ(P::moment(after(3 * 86400), noon, *en.calendar, en.locale),
              "Sat, Mar 7 at 12:00\u202fPM");
    EXPECT_EQ(P::moment(after(365 * 86400), noon, *en.calendar, en.locale),
              "Thu, Mar 4, 2027 at 12:00\u202fPM");

    // Half of the 5 hours is over. An even pace spreads the whole limit over the window, so 60%
    // lasts 0.6 * 5 = 3 hours, longer than the 2 h 30 min to the reset.
    EXPECT_EQ(P::limitHelp(running, ProviderID::claudeCode, noon, *en.calendar, en.locale),
              "40% used. Resets " + P::fullDate(after(9000), *en.calendar, en.locale) +
                  ", in 2 h 30 min. 2 h 30 min into this 5-hour window (50%). At an even pace, "
                  "the 60% left would last 3 h, past the reset.");
    // Here 20% lasts 1 hour, which is 1 h 30 min short of the reset. The observation time of the
    // limit adds the sentence on when it was read.
    const Limit fast(Window::session(), 80, after(9000), after(-60));
    EXPECT_EQ(
        P::limitHelp(fast, ProviderID::codex, noon, *en.calendar, en.locale),
        "80% used. Resets " + P::fullDate(after(9000), *en.calendar, en.locale) +
            ", in 2 h 30 min. 2 h 30 min into this 5-hour window (50%). At an even pace, "
            "the 20% left would last 1 h, 1 h 30 min short of the reset. Read at 11:59\u202fAM "
            "(1 min ago), when Codex last asked its server for usage: the responses "
            "Codex's sessions relay do not carry this limit.");
    EXPECT_EQ(
        P::limitHelp(reset, ProviderID::claudeCode, noon, *en.calendar, en.locale),
        "70% was used before this window started again. It reset at 11:50\u202fAM, after this "
        "reading; the next reading will say how much is used now.");

    // The source decides the wording: a usage check speaks of Claude Code asking its server, a
    // response of the last one a session received. Without a plan name the text says just “plan”.
    const PlanUsage checked(ProviderID::claudeCode, "Max", {}, after(-120),
                            PlanUsage::Source::usageCheck);
    EXPECT_EQ(
        P::sourceHelp(checked, noon, *en.calendar, en.locale),
        "Claude Code's Max plan, as Claude Code last asked its server, at 11:58\u202fAM (2 min "
        "ago). Corvane has Claude Code ask every 15 minutes, as /usage does; a turn does "
        "not.");
    const PlanUsage relayed(ProviderID::codex, std::nullopt, {}, after(-120),
                            PlanUsage::Source::response);
    EXPECT_EQ(P::sourceHelp(relayed, noon, *en.calendar, en.locale),
              "Codex's plan, as of the last response any Codex session received, at 11:58\u202fAM "
              "(2 min ago).");
}

TEST(PlanUsagePresentation, SessionCostDependsOnThePlan) {
    const icu::Locale en("en_US");
    const SessionReport paid(ProviderID::claudeCode, 12.346, std::nullopt, 41.6, {}, std::nullopt,
                             noon);
    // The price appears only when it is known that no plan covers the session; an unknown plan
    // hides it just as a plan does.
    EXPECT_EQ(P::sessionCost(paid, true, en), std::nullopt) << "a plan covers it";
    EXPECT_EQ(P::sessionCost(paid, std::nullopt, en), std::nullopt);
    const auto shown = P::sessionCost(paid, false, en);
    ASSERT_TRUE(shown);
    // 12.346 is rounded to cents, and the 41.6 percent of context to 42%.
    EXPECT_EQ(shown->text, "$12.35");
    EXPECT_EQ(shown->help, "What this session has cost at API prices, as Claude Code counts it. "
                           "The Anthropic Console has the bill. 42% of the context window is in "
                           "use.");
    // Below one cent a bound is shown instead of zero, and at 123.4 the cents are dropped.
    EXPECT_EQ(P::cost(0.004, en), "<$0.01");
    EXPECT_EQ(P::cost(123.4, en), "$123");

    // The total is 12,000 in plus 1,500 out, 13,500, rounded to 14k. The cached and reasoning
    // tokens are parts of those two and are not added again. Unlike a price, the count is shown
    // even when a plan covers the session.
    const SessionReport counted(ProviderID::codex, std::nullopt,
                                TokenTotals{12000, 3000, 1500, 200}, std::nullopt, {}, std::nullopt,
                                noon);
    EXPECT_EQ(P::sessionCost(counted, true, en),
              (P::CostText{"14k tokens", "This session's tokens, as Codex counts them: 12,000 in "
                                         "(3,000 from cache), 1,500 out (200 reasoning). Codex "
                                         "puts no price on them."}));
    // With neither a cost nor token counts there is nothing to show, even without a plan.
    EXPECT_EQ(P::sessionCost(SessionReport(ProviderID::codex, std::nullopt, std::nullopt,
                                           std::nullopt, {}, std::nullopt, noon),
                             false, en),
              std::nullopt);
}

} // namespace
} // namespace corvane::ui
