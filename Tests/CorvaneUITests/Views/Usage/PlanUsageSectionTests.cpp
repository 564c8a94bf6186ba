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

} // namespace
} // namespace corvane::ui
