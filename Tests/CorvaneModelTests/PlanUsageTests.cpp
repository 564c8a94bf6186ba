/*
 * Pins down the windows of a usage plan, the limits measured over them and the PlanUsage that
 * holds those limits. A window gives an id and a length; the id and a rank decide where its limit
 * stands once a PlanUsage is built, and the length with the reset time gives the elapsed fraction.
 * Times are offsets from a shared fixed now that is passed in, so results don't depend on when the
 * tests run.
 */
#include "ModelTestValues.h"
#include "model/PlanUsage.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace corvane;
using namespace std::chrono_literals;
using Window = PlanUsage::Window;
using Limit = PlanUsage::Limit;

namespace {

using corvane::modeltest::now;

Limit limit(Window window, std::optional<Date> resetsAt = std::nullopt) {
    // The 42 percent is arbitrary: the tests using this helper look at windows and reset times.
    // The last argument, the time of observation, stays unset.
    return Limit(std::move(window), 42, resetsAt, std::nullopt);
}

std::vector<std::string> ids(const PlanUsage &usage) {
    std::vector<std::string> result;
    for (const auto &each : usage.limits)
        result.push_back(each.id());
    return result;
}

} // namespace

TEST(PlanUsageWindowTest, FromMinutesNamesEveryOtherLength) {
    EXPECT_EQ(Window::fromMinutes(300), Window::session());
    EXPECT_EQ(Window::fromMinutes(10080), Window::weekly());
    struct Case {
        std::int64_t minutes;
        const char *id;
    };
    // Only the exact lengths 300 and 10080 get a named window; 301 is already "other". Zero and
    // negative lengths are kept as given instead of being refused, so later arithmetic has to cope
    // with them.
    for (const auto &[minutes, id] :
         {Case{301, "other:301 minutes:301"}, Case{60, "other:60 minutes:60"},
          Case{1, "other:1 minutes:1"}, Case{0, "other:0 minutes:0"},
          Case{-5, "other:-5 minutes:-5"}}) {
        Window window = Window::fromMinutes(minutes);
        EXPECT_EQ(window.kind(), Window::Kind::other) << minutes;
        EXPECT_EQ(window.minutes(), minutes);
        EXPECT_EQ(window.id(), id);
    }
}

TEST(PlanUsageWindowTest, IdsAndLengths) {
    struct Case {
        Window window;
        const char *id;
        std::optional<double> length;
    };
    // Lengths are in seconds: 300 minutes * 60 = 18000, and 10080 * 60 = 604800 for both weekly
    // kinds. A negative length passes through, -2 * 60 = -120. Without minutes there is no length,
    // and the id ends in a bare colon.
    for (const auto &[window, id, length] : {
             Case{Window::session(), "session", 18000},
             Case{Window::weekly(), "weekly", 604800},
             Case{Window::weeklyModel("Sonnet"), "weekly:Sonnet", 604800},
             Case{Window::other("5h", std::nullopt), "other:5h:", std::nullopt},
             Case{Window::other("day", 1440), "other:day:1440", 86400},
             Case{Window::other("back", -2), "other:back:-2", -120},
         }) {
        EXPECT_EQ(window.id(), id);
        EXPECT_EQ(window.length(), length) << id;
    }
}

TEST(PlanUsageWindowTest, EqualityByCaseAndPayload) {
    // An unknown length is a value of its own, so the same label with and without minutes names
    // two windows.
    EXPECT_NE(Window::other("x", std::nullopt), Window::other("x", 60));
    EXPECT_NE(Window::weeklyModel("Opus"), Window::weeklyModel("Sonnet"));
    // The same text in two kinds of window must not make them equal.
    EXPECT_NE(Window::weeklyModel("x"), Window::other("x", std::nullopt));
    // Canonically equivalent names are the same window.
    EXPECT_EQ(Window::weeklyModel("caf\u00e9"), Window::weeklyModel("cafe\u0301"));
    // Since == treats both spellings as one window, their hashes must agree too, or an unordered
    // container could hold the window twice.
    EXPECT_EQ(std::hash<Window>{}(Window::weeklyModel("caf\u00e9")),
              std::hash<Window>{}(Window::weeklyModel("cafe\u0301")));
}

TEST(PlanUsageTest, SortsLimitsByRankThenId) {
    // The ranks run: session, other windows shorter than a week, weekly, weekly by model, then
    // other windows of a week or more or of unknown length. So 10079 minutes comes before "weekly"
    // and 10080 after the models. Within a rank the id decides as text, not the length: "30 days"
    // precedes "week" although it is longer.
    PlanUsage usage(ProviderID::claudeCode, "Max",
                    {limit(Window::weekly()), limit(Window::weeklyModel("Sonnet")),
                     limit(Window::other("60 minutes", 60)), limit(Window::session()),
                     limit(Window::other("30 days", 43200)),
                     limit(Window::other("x", std::nullopt)), limit(Window::other("week", 10080)),
                     limit(Window::other("almost", 10079)), limit(Window::weeklyModel("Opus"))},
                    now, PlanUsage::Source::usageCheck);
    EXPECT_EQ(ids(usage),
              (std::vector<std::string>{"session", "other:60 minutes:60", "other:almost:10079",
                                        "weekly", "weekly:Opus", "weekly:Sonnet",
                                        "other:30 days:43200", "other:week:10080", "other:x:"}));
}

TEST(PlanUsageTest, KeepsTheGivenOrderOfEqualWindowsAndDropsNothing) {
    // Both limits have the same window, hence the same rank and id, and differ only in the
    // percentage. Sorting must be stable and must not merge them.
    Limit a(Window::weekly(), 10, std::nullopt, std::nullopt);
    Limit b(Window::weekly(), 90, std::nullopt, std::nullopt);
    PlanUsage usage(ProviderID::codex, std::nullopt, {limit(Window::session()), a, b}, now,
                    PlanUsage::Source::response);
    ASSERT_EQ(usage.limits.size(), 3u);
    EXPECT_EQ(usage.limits[1], a);
    EXPECT_EQ(usage.limits[2], b);

    // Giving the pair the other way round shows that the input order decides, not the percentage.
    PlanUsage reversed(ProviderID::codex, std::nullopt, {b, a}, now, PlanUsage::Source::response);
    EXPECT_EQ(reversed.limits[0], b);
}

TEST(PlanUsageTest, ElapsedFraction) {
    struct Case {
        const char *what;
        Limit limit;
        std::optional<double> fraction;
    };
    // The fraction is one minus the time left over the length: 3600 of 18000 seconds left gives 1
    // - 0.2 = 0.8. With 20000 seconds left the result would be below zero and is held at 0. A
    // reset already past, or a length that is unknown, zero or negative, gives no fraction at all.
    for (const auto &[what, subject, fraction] : {
             Case{"one hour left of five", limit(Window::session(), now + 1h), 0.8},
             Case{"resets now", limit(Window::session(), now), 1.0},
             Case{"reset a second ago", limit(Window::session(), now - 1s), std::nullopt},
             Case{"further than one window", limit(Window::session(), now + 20000s), 0.0},
             Case{"no reset time", limit(Window::session()), std::nullopt},
             Case{"unknown length", limit(Window::other("x", std::nullopt), now + 1h),
                  std::nullopt},
             Case{"zero length", limit(Window::other("x", 0), now), std::nullopt},
             Case{"negative length", limit(Window::other("x", -60), now + 1h), std::nullopt},
             Case{"half a day", limit(Window::other("day", 1440), now + 12h), 0.5},
         }) {
        auto actual = subject.elapsedFraction(now);
        // Stopping here when only one side has a value keeps the code below from reading an empty
        // expected fraction.
        ASSERT_EQ(actual.has_value(), fraction.has_value()) << what;
        if (actual) {
            // Values such as 0.8 have no exact binary form, so a tiny tolerance replaces strict
            // equality.
            EXPECT_NEAR(*actual, *fraction, 1e-12) << what;
        }
    }
}

TEST(PlanUsageTest, HasResetAndObserved) {
    // The moment of the reset already counts as reset, while elapsedFraction still answers 1.0 for
    // that same moment. A second later only hasReset has an answer to give.
    EXPECT_TRUE(limit(Window::session(), now).hasReset(now));
    EXPECT_TRUE(limit(Window::session(), now - 1s).hasReset(now));
    EXPECT_FALSE(limit(Window::session(), now + 1s).hasReset(now));
    EXPECT_FALSE(limit(Window::session()).hasReset(now));

    Limit original(Window::weeklyModel("Opus"), 12.5, now + 1h, std::nullopt);
    // observed() returns a copy that differs only in its time of observation. That the copy is
    // unequal at the end shows both that the original kept its unset time and that this time takes
    // part in equality.
    Limit copy = original.observed(now);
    EXPECT_EQ(copy.observedAt, now);
    EXPECT_EQ(copy.window, original.window);
    EXPECT_EQ(copy.usedPercent, original.usedPercent);
    EXPECT_EQ(copy.resetsAt, original.resetsAt);
    EXPECT_EQ(copy.id(), original.id());
    EXPECT_NE(copy, original);
}

TEST(PlanUsageTest, EqualityCoversEveryField) {
    // Each call below changes one argument of the base. The provider is fixed inside, so that case
    // edits a copy instead.
    auto make = [](std::optional<std::string> plan, double used, Date at,
                   PlanUsage::Source source) {
        return PlanUsage(ProviderID::claudeCode, std::move(plan),
                         {Limit(Window::session(), used, std::nullopt, std::nullopt)}, at, source);
    };
    PlanUsage base = make("Pro", 10, now, PlanUsage::Source::response);
    EXPECT_EQ(base, make("Pro", 10, now, PlanUsage::Source::response));
    EXPECT_EQ(std::hash<PlanUsage>{}(base),
              std::hash<PlanUsage>{}(make("Pro", 10, now, PlanUsage::Source::response)));
    EXPECT_NE(base, make(std::nullopt, 10, now, PlanUsage::Source::response));
    EXPECT_NE(base, make("Pro", 11, now, PlanUsage::Source::response));
    EXPECT_NE(base, make("Pro", 10, now + 1s, PlanUsage::Source::response));
    EXPECT_NE(base, make("Pro", 10, now, PlanUsage::Source::usageCheck));
    PlanUsage codex = base;
    codex.provider = ProviderID::codex;
    EXPECT_NE(base, codex);
}
