#include "Runner/RunnerFixture.h"
#include "Terminal/ManualTimers.h"

#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "Views/Common/Animations.h"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The status bar's copy item over a runner's runs and the copies the terminal host notes, on
// timers and a motion the test moves.
struct FadingCopyItem {
    testing::HeldAnimations held;
    testing::Runner runner;
    testing::ManualTimers timers;
    ProgramCopies copies{timers.timers};
    std::vector<std::string> announced;
    QWidget bar;
    ProgramCopyItem *item = new ProgramCopyItem(
        {&runner.runner->lookup(), nullptr},
        [this](const std::string &text) { announced.push_back(text); }, copies, &bar);

    FadingCopyItem() {
        (new QHBoxLayout(&bar))->addWidget(item);
        bar.resize(600, 24);
        bar.show();
        EventLoop::drain();
    }
    // Takes every fade under way to `milliseconds` of its 0.2 s.
    void at(int milliseconds) {
        for (QPropertyAnimation *fade : testing::runningAnimations(bar))
            fade->setCurrentTime(milliseconds);
    }
};

// A copy fades in over 0.2 s that ease out, and so does each copy after it, afresh even at the
// same size, announced each time; when the copies clear it 4 s later it fades out in its own
// words and is gone. Before, it showed whole at once and went at once.
TEST(ProgramCopyItem, EachCopyFadesInAfreshAndTheLastFadesOutInItsOwnWords) {
    FadingCopyItem c;
    EXPECT_TRUE(c.item->isHidden()) << "no copy, no item";

    c.copies.note(testing::executionID(1), 12);
    EventLoop::drain();
    ASSERT_FALSE(c.item->isHidden());
    const auto fades = testing::runningAnimations(c.bar);
    ASSERT_EQ(fades.size(), 1u) << "a fade, not a jump";
    EXPECT_EQ(fades.front()->duration(), 200);
    EXPECT_EQ(fades.front()->easingCurve().type(), Fade::easeOut().type());
    double last = -1;
    for (int milliseconds : {0, 50, 100, 150}) {
        c.at(milliseconds);
        EXPECT_GT(Fade::opacity(*c.item), last) << milliseconds;
        EXPECT_LT(Fade::opacity(*c.item), 1) << milliseconds;
        last = Fade::opacity(*c.item);
    }
    c.at(100);
    EXPECT_GT(Fade::opacity(*c.item), 0.5) << "easing out: past half at half the time";
    c.at(200);
    EXPECT_EQ(Fade::opacity(*c.item), 1);

    c.copies.note(testing::executionID(1), 12);
    EventLoop::drain();
    EXPECT_EQ(Fade::opacity(*c.item), 0) << "a new copy comes afresh";
    c.at(200);
    EXPECT_EQ(c.announced.size(), 2u) << "and is announced again";
    const QString words = c.item->label()->text();
    EXPECT_FALSE(words.isEmpty());

    c.timers.advance(ProgramCopies::duration);
    ASSERT_FALSE(c.copies.latest());
    EXPECT_FALSE(c.item->isHidden()) << "still there, fading";
    c.at(100);
    EXPECT_GT(Fade::opacity(*c.item), 0);
    EXPECT_LT(Fade::opacity(*c.item), 0.5);
    EXPECT_EQ(c.item->label()->text(), words) << "in its own words";
    c.at(200);
    EXPECT_TRUE(c.item->isHidden());
    EXPECT_TRUE(testing::runningAnimations(c.bar).empty());
}

} // namespace
} // namespace corvane::ui
