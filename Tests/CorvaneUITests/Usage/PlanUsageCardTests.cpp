/*
 * Checks the plan usage card from its bar geometry and text lines up to the whole card built from
 * a PlanUsageWatch. The small builders below make limits and readings, and every call gets the
 * same fixed `tick` as the present, so a window has reset or a reading is old only by its distance
 * from it. The texts contain formatted times, so the tests mostly compare the fixed words around
 * them.
 */
#include "CorvaneUI/Usage/PlanUsageCard.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"

#include "CommonTestValues.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using PlanUsageCard::Tint;
using Window = PlanUsage::Window;

const Date tick = testing::at(100'000);

// A limit without a reset time never counts as reset here, and one without its own observation
// time gets no age line.
PlanUsage::Limit limit(Window window, double used, std::optional<Date> resets = std::nullopt,
                       std::optional<Date> observed = std::nullopt) {
    return PlanUsage::Limit(std::move(window), used, resets, observed);
}

PlanUsage reading(ProviderID provider, std::vector<PlanUsage::Limit> limits, Date observedAt,
                  std::optional<std::string> plan = std::nullopt) {
    return PlanUsage(provider, std::move(plan), std::move(limits), observedAt,
                     PlanUsage::Source::response);
}

// Fractions are clamped to the range from 0 to 1: -4 percent gives 0 and 150 percent gives 1.
TEST(PlanUsageCard, TheBarFillsAtLeastACircleAndNeverPastItsEnd) {
    const auto at = [](double used, std::optional<Date> resets = std::nullopt) {
        return PlanUsageCard::fillFraction(limit(Window::session(), used, resets), tick);
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(-4), 0);
    EXPECT_EQ(at(150), 1);
    EXPECT_DOUBLE_EQ(at(42), 0.42);
    // The reset time itself already counts as past.
    EXPECT_EQ(at(80, tick), 0) << "a window that reset shows an empty bar";
    // 0.005 of 100 would be 0.5 wide, less than the height of 6, so the width is raised to 6. An
    // exact 0 is not raised and draws nothing.
    EXPECT_EQ(PlanUsageCard::fillWidth(0.005, 100, 6), 6) << "a sliver is a circle";
    EXPECT_EQ(PlanUsageCard::fillWidth(0, 100, 6), 0);
    EXPECT_EQ(PlanUsageCard::fillWidth(1, 100, 6), 100);
    // The mark is 1 wide and moves over the remaining 99, starting at 10: halfway is 10 + 0.5 * 99
    // = 59.5, and at the end it covers 109 to 110.
    EXPECT_EQ(PlanUsageCard::paceX(0, 10, 100), 10) << "against the left edge";
    EXPECT_EQ(PlanUsageCard::paceX(1, 10, 100), 109) << "its right side on the right edge";
    EXPECT_EQ(PlanUsageCard::paceX(0.5, 10, 100), 59.5);
}

TEST(PlanUsageCard, DetailLinesSayWhenTheWindowResetsAndHowOldTheReadingIs) {
    const auto noReset = limit(Window::weekly(), 30);
    // With no reset to tell of, there is nothing to split, and both forms give one line.
    EXPECT_EQ(PlanUsageCard::compactLines(noReset, tick), PlanUsageCard::splitLines(noReset, tick));
    ASSERT_EQ(PlanUsageCard::compactLines(noReset, tick).size(), 1u);
    EXPECT_EQ(PlanUsageCard::compactLines(noReset, tick)[0].substr(0, 4), "30% ");

    const auto resetting = limit(Window::session(), 30, tick + 3600s);
    const auto compact = PlanUsageCard::compactLines(resetting, tick);
    const auto split = PlanUsageCard::splitLines(resetting, tick);
    ASSERT_EQ(compact.size(), 1u);
    EXPECT_NE(compact[0].find(" used, resets "), std::string::npos) << compact[0];
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1].rfind("Resets ", 0), 0u);

    // The 30 percent belongs to the window that ended, so the lines no longer show it and say that
    // no reading has come since.
    const auto reset = limit(Window::session(), 30, tick - 60s);
    const auto lines = PlanUsageCard::compactLines(reset, tick);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Reset ", 0), 0u);
    EXPECT_EQ(lines[1], "no reading since");

    EXPECT_EQ(
        PlanUsageCard::compactLines(limit(Window::weekly(), 5, std::nullopt, tick - 1200s), tick)
            .size(),
        1u)
        << "1200 seconds old is still fresh";
    // One second past the limit of 1200 adds the second line.
    const auto stale =
        PlanUsageCard::compactLines(limit(Window::weekly(), 5, std::nullopt, tick - 1201s), tick);
    ASSERT_EQ(stale.size(), 2u);
    EXPECT_EQ(stale[1].rfind("updated ", 0), 0u);
}

TEST(PlanUsageCard, FoldedItSummarisesTwoLimitsPerAgentUnfoldedItShowsThemAll) {
    PlanUsageWatch watch;
    // Claude Code's reading is 1201 seconds old, just enough to be stale, and its weekly window
    // reset 5 seconds ago. The Codex reading is from this moment and names no plan.
    watch.observe(PlanUsageWatch::Readings{
        {ProviderID::claudeCode,
         reading(ProviderID::claudeCode,
                 {limit(Window::session(), 95, tick + 600s), limit(Window::weekly(), 20, tick - 5s),
                  limit(Window::weeklyModel("opus"), 50, tick + 86400s)},
                 tick - 1201s, "Max")},
        {ProviderID::codex,
         reading(ProviderID::codex, {limit(Window::session(), 10, tick + 3600s)}, tick)}});
    ASSERT_EQ(watch.shownReadings().size(), 2u);

    watch.setExpanded(false);
    auto card = PlanUsageCard::present(watch, tick);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->help, "Show plan usage");
    EXPECT_EQ(card->accessibilityValue, "Collapsed");
    ASSERT_EQ(card->summary.size(), 2u);
    // The reset weekly window keeps its place among the two, shown as a dash, and the model's
    // limit is the one left out.
    ASSERT_EQ(card->summary[0].limits.size(), 2u) << "two limits at most";
    EXPECT_EQ(card->summary[0].limits[1].value, "–") << "a window that reset";
    EXPECT_EQ(card->summary[0].limits[1].tint, Tint::tertiary);
    EXPECT_EQ(card->summary[1].limits.size(), 1u);
    EXPECT_TRUE(card->agents.empty());

    watch.setExpanded(true);
    card = PlanUsageCard::present(watch, tick);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->help, "Hide plan usage");
    ASSERT_EQ(card->agents.size(), 2u);
    const auto &claude = card->agents[0];
    EXPECT_EQ(claude.name, "Claude Code");
    EXPECT_EQ(claude.plan, "Max");
    ASSERT_TRUE(claude.staleness);
    EXPECT_EQ(claude.staleness->rfind("updated ", 0), 0u);
    ASSERT_EQ(claude.rows.size(), 3u);
    // Row 1 is the weekly window that reset: its 20 percent is not drawn.
    EXPECT_TRUE(claude.rows[1].emojiFaded);
    EXPECT_EQ(claude.rows[1].fill, 0);
    EXPECT_EQ(claude.rows[0].accessibilityLabel, "Claude Code " + claude.rows[0].title);
    EXPECT_FALSE(card->agents[1].staleness);
    EXPECT_FALSE(card->agents[1].plan);
}

TEST(PlanUsageCard, NothingIsShownWhenNoLimitIsCurrent) {
    PlanUsageWatch watch;
    EXPECT_FALSE(PlanUsageCard::present(watch, tick));
    // The reading is only 10 seconds old, so it is not its age that hides the card but the reset
    // of its single limit one second ago.
    watch.observe(PlanUsageWatch::Readings{
        {ProviderID::codex,
         reading(ProviderID::codex, {limit(Window::session(), 40, tick - 1s)}, tick - 10s)}});
    EXPECT_FALSE(PlanUsageCard::present(watch, tick)) << "every shown limit has reset";
}

// Panic and dead share red, and a refilled window takes the same muted tint as a reset one in the
// folded card.
TEST(PlanUsageCard, MoodsBeyondCalmTakeTheirOwnColours) {
    EXPECT_EQ(PlanUsageCard::tint(LimitMood::allChill), Tint::normal);
    EXPECT_EQ(PlanUsageCard::tint(LimitMood::worried), Tint::orange);
    EXPECT_EQ(PlanUsageCard::tint(LimitMood::panic), Tint::red);
    EXPECT_EQ(PlanUsageCard::tint(LimitMood::dead), Tint::red);
    EXPECT_EQ(PlanUsageCard::tint(LimitMood::refilled), Tint::tertiary);
}

} // namespace
} // namespace corvane::ui
