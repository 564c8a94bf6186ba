#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Usage/PlanUsageSection.h"

#include "Support/ManualClock.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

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

TEST(PlanUsageSection, AChangedFillGlidesToItsNewValueAndAnUnchangedOneStartsNothing) {
    ManualClock clock;
    auto watch = std::make_shared<PlanUsageWatch>();
    watch->setExpanded(true);
    watch->observe(used(20, clock.now()));
    PlanUsageSection section(watch, clock);
    section.resize(260, 200);
    EventLoop::drain();
    ASSERT_TRUE(section.card());
    ASSERT_FALSE(section.card()->agents.empty());
    const std::string row = section.card()->agents[0].rows.at(0).id;
    EXPECT_DOUBLE_EQ(section.shownFill(row), 0.2) << "a bar seen first starts at its fill";
    EXPECT_EQ(section.fillGlide(row), nullptr);

    watch->observe(used(60, clock.now()));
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

    watch->observe(used(60, clock.now()));
    EventLoop::drain();
    EXPECT_NE(section.fillGlide(row)->state(), QAbstractAnimation::Running)
        << "the same fill again starts no glide";
}

TEST(PlanUsageSection, TellsTheAgeOfAReadingByTheWindowsClock) {
    ManualClock clock(date::fromSecondsSinceReferenceDate(800'000'000));
    auto watch = std::make_shared<PlanUsageWatch>();
    watch->setExpanded(true);
    watch->observe(used(20, clock.now()));
    clock.advance(25min);
    PlanUsageSection section(watch, clock);
    section.resize(260, 200);
    EventLoop::drain();
    ASSERT_TRUE(section.card());
    ASSERT_FALSE(section.card()->agents.empty());
    EXPECT_EQ(section.card()->agents[0].staleness, "updated 25 min ago");
}

// A limit's row is a column 3 apart: its title on one line, cut at its end in a narrow card; the
// 6-point bar taking what the emoji's 18-point frame leaves it, 6 before the frame; the detail's
// lines 1 apart, with digits of one width. The emoji is in the body's size.
TEST(PlanUsageSection, ALimitRowStandsAsAColumnOfTitleGaugeAndDetail) {
    ManualClock clock;
    auto watch = std::make_shared<PlanUsageWatch>();
    watch->setExpanded(true);
    const Date now = clock.now();
    watch->observe(
        {{ProviderID::claudeCode,
          PlanUsage(ProviderID::claudeCode, std::nullopt,
                    {PlanUsage::Limit(PlanUsage::Window::session(), 20, now + 3600s, std::nullopt),
                     PlanUsage::Limit(PlanUsage::Window::weeklyModel("a-model-with-a-long-name"),
                                      40, now + 3600s * 50, std::nullopt)},
                    now, PlanUsage::Source::response)}});
    PlanUsageSection section(watch, clock);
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
