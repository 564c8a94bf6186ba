#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Usage/PlanUsageSection.h"

#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

PlanUsageWatch::Readings used(double percent, Date now) {
    return {
        {ProviderID::claudeCode, PlanUsage(ProviderID::claudeCode, std::nullopt,
                                           {PlanUsage::Limit(PlanUsage::Window::session(), percent,
                                                             now + 3600s, std::nullopt)},
                                           now, PlanUsage::Source::response)}};
}

// The card over an expanded watch, on a clock and a sleeper that move only when the test moves
// them. The wait for its next tick ends with it.
struct UsageCard {
    ManualClock clock{date::fromSecondsSinceReferenceDate(800'000'000)};
    ManualSleeper sleeper{clock};
    std::shared_ptr<PlanUsageWatch> watch = std::make_shared<PlanUsageWatch>();
    std::unique_ptr<PlanUsageSection> section;

    UsageCard() { watch->setExpanded(true); }
    ~UsageCard() {
        section.reset();
        EventLoop::drain();
    }
    PlanUsageSection &make() {
        section = std::make_unique<PlanUsageSection>(watch, clock, sleeper);
        section->resize(260, 200);
        EventLoop::drain();
        return *section;
    }
    void advance(std::chrono::seconds by) {
        EventLoop::drain();
        sleeper.advance(by);
        EventLoop::drain();
    }
    // The pace mark of the card's one bar: it moves with every second, so it tells the moment
    // the card was last drawn for.
    double pace() const { return section->card()->agents.at(0).rows.at(0).pace.value_or(-1); }
};

TEST(PlanUsageSection, AChangedFillGlidesToItsNewValueAndAnUnchangedOneStartsNothing) {
    UsageCard c;
    c.watch->observe(used(20, c.clock.now()));
    PlanUsageSection &section = c.make();
    ASSERT_TRUE(section.card());
    ASSERT_FALSE(section.card()->agents.empty());
    const std::string row = section.card()->agents[0].rows.at(0).id;
    EXPECT_DOUBLE_EQ(section.shownFill(row), 0.2) << "a bar seen first starts at its fill";
    EXPECT_EQ(section.fillGlide(row), nullptr);

    c.watch->observe(used(60, c.clock.now()));
    EventLoop::drain();
    QVariantAnimation *glide = section.fillGlide(row);
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide->duration(), 350);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_LT(section.shownFill(row), 0.6) << "the bar has not jumped";
    glide->setCurrentTime(175);
    EXPECT_GT(section.shownFill(row), 0.4) << "easing out: past half the way at half the time";
    glide->setCurrentTime(350);
    EXPECT_DOUBLE_EQ(section.shownFill(row), 0.6);

    c.watch->observe(used(60, c.clock.now()));
    EventLoop::drain();
    EXPECT_NE(section.fillGlide(row)->state(), QAbstractAnimation::Running)
        << "the same fill again starts no glide";
}

TEST(PlanUsageSection, TellsTheAgeOfAReadingByTheWindowsClock) {
    UsageCard c;
    c.watch->observe(used(20, c.clock.now()));
    c.clock.advance(25min);
    PlanUsageSection &section = c.make();
    ASSERT_TRUE(section.card());
    ASSERT_FALSE(section.card()->agents.empty());
    EXPECT_EQ(section.card()->agents[0].staleness, "updated 25 min ago");
}

// Each drawing starts the half-minute anew: a change 20 s after the card was drawn puts its next
// tick 30 s after that change, not at the 30 s mark of the first drawing. Without a reading there
// is nothing to draw and nothing waits for a tick.
TEST(PlanUsageSection, TicksHalfAMinuteAfterItWasLastDrawn) {
    UsageCard c;
    PlanUsageSection &section = c.make();
    EXPECT_FALSE(section.card());
    EXPECT_EQ(c.sleeper.sleepers(), 0u) << "no reading: no timeline";

    const Date start = c.clock.now();
    c.watch->observe(used(20, start));
    EventLoop::drain();
    ASSERT_TRUE(section.card());
    const double first = c.pace();
    c.advance(20s);
    EXPECT_EQ(c.pace(), first) << "no tick before the half-minute";

    c.watch->observe(used(40, start));
    EventLoop::drain();
    const double changed = c.pace();
    EXPECT_GT(changed, first) << "drawn again at the change";
    c.advance(20s);
    EXPECT_EQ(c.pace(), changed) << "40 s from the start, 20 s from the change: no tick yet";
    c.advance(10s);
    EXPECT_GT(c.pace(), changed) << "the tick comes 30 s after the change";
    EXPECT_EQ(c.sleeper.sleepers(), 1u) << "one wait, for the next tick";

    c.watch->observe(PlanUsageWatch::Readings{});
    c.advance(0s);
    EXPECT_FALSE(section.card());
    EXPECT_EQ(c.sleeper.sleepers(), 0u) << "the last reading gone: no timeline";
}

// A limit's row is a column 3 apart: its title on one line, cut at its end in a narrow card; the
// 6-point bar taking what the emoji's 18-point frame leaves it, 6 before the frame; the detail's
// lines 1 apart, with digits of one width. The emoji is in the body's size.
TEST(PlanUsageSection, ALimitRowStandsAsAColumnOfTitleGaugeAndDetail) {
    UsageCard c;
    const Date now = c.clock.now();
    c.watch->observe(
        {{ProviderID::claudeCode,
          PlanUsage(ProviderID::claudeCode, std::nullopt,
                    {PlanUsage::Limit(PlanUsage::Window::session(), 20, now + 3600s, std::nullopt),
                     PlanUsage::Limit(PlanUsage::Window::weeklyModel("a-model-with-a-long-name"),
                                      40, now + 3600s * 50, std::nullopt)},
                    now, PlanUsage::Source::response)}});
    PlanUsageSection &section = c.make();
    section.resize(170, 300);
    EventLoop::drain();
    const auto rows = section.limitRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(section.emojiFont().pointSizeF(), section.font().pointSizeF());
    const QFontMetrics detail(section.limitDetailFont());
    EXPECT_EQ(detail.horizontalAdvance(QStringLiteral("1")),
              detail.horizontalAdvance(QStringLiteral("0")));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shownTitle.toStdString());
        EXPECT_LE(QFontMetrics(section.limitTitleFont()).horizontalAdvance(row.shownTitle),
                  row.title.width());
        EXPECT_EQ(row.gauge.top(), row.title.bottom() + 1 + 3);
        EXPECT_EQ(row.bar.height(), 6);
        EXPECT_EQ(row.bar.center().y(), QRectF(row.gauge).center().y());
        EXPECT_EQ(row.bar.left(), row.title.left());
        EXPECT_EQ(row.emoji.left(), row.bar.right() + 6);
        EXPECT_EQ(row.emoji.width(), 18);
        EXPECT_EQ(row.emoji.right(), row.title.right());
        ASSERT_FALSE(row.detail.empty());
        EXPECT_EQ(row.detail.front().top(), row.gauge.bottom() + 1 + 3);
        for (std::size_t line = 1; line < row.detail.size(); ++line)
            EXPECT_EQ(row.detail[line].top(), row.detail[line - 1].bottom() + 1 + 1);
    }
    EXPECT_EQ(rows[1].title.top(), rows[0].bottom + 7) << "rows 7 apart";
    EXPECT_TRUE(rows[1].shownTitle.endsWith(QStringLiteral("\u2026")))
        << "the long title is cut at its end";
}

} // namespace
} // namespace corvane::ui
