/*
 * Checks on simulated time how long a stop notice stays visible, and how its sentence is worded. A
 * test posts to one StopNotices object, moves the sleeper forward and looks at latest(), which is
 * empty once the notice is hidden. A notice lasts 8 s from its own posting. While the pointer
 * holds it, it does not hide, and after release it gets what was left of the 8 s, but at least 3
 * s.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "Support/ManualSleeper.h"

#include "Support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::summary;
using testing::SummarySpec;

class StopNoticesTest : public ::testing::Test {
protected:
    // Advancing wakes the sleeps that are due; the drain lets the woken tasks run, so a check
    // right after pass() sees their effect.
    void pass(std::chrono::milliseconds time) {
        sleeper.advance(time);
        EventLoop::drain();
    }

    // The notices are built from the clock and the sleeper, so they are declared last and
    // destroyed first.
    ManualClock clock;
    ManualSleeper sleeper{clock};
    StopNotices notices{clock, sleeper};
};

TEST_F(StopNoticesTest, ANoticeHidesAfterEightSeconds) {
    notices.post("Stopped “a”.", std::nullopt);
    pass(7999ms);
    EXPECT_TRUE(notices.latest());
    pass(1ms);
    EXPECT_FALSE(notices.latest());
}

TEST_F(StopNoticesTest, ANewNoticeReplacesTheOldWithItsOwnTime) {
    QSignalSpy spy(&notices, &StopNotices::latestChanged);
    const auto session = summary(SummarySpec("claude:a"));
    notices.post("same", session);
    pass(5s);
    notices.post("same", session); // same text and session: still a new notice
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(notices.latest()->serial, 2);
    // This is 12 s after the first post: the first notice's deadline at 8 s has passed without
    // hiding the second.
    pass(7s);
    EXPECT_TRUE(notices.latest());
    pass(1s);
    EXPECT_FALSE(notices.latest());
}

TEST_F(StopNoticesTest, ThePointerHoldsTheNotice) {
    struct Case {
        const char *name;
        std::chrono::seconds enter, stay, hiddenAfterLeaving;
    };
    // The last number is the longer of the remaining time and 3 s: 8 - (1 + 1) = 6; 8 - (2 + 10)
    // is negative, so 3; 8 - (5 + 1) = 2, so 3.
    const std::vector<Case> cases{
        {"leaves before the deadline", 1s, 1s, 6s},
        {"leaves after the deadline", 2s, 10s, 3s},
        {"leaves close to the deadline", 5s, 1s, 3s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.post("text", std::nullopt);
        pass(c.enter);
        notices.hold(true);
        pass(c.stay);
        ASSERT_TRUE(notices.latest());
        notices.hold(false);
        pass(c.hiddenAfterLeaving - 1ms);
        EXPECT_TRUE(notices.latest());
        pass(1ms);
        EXPECT_FALSE(notices.latest());
    }
}

TEST_F(StopNoticesTest, DismissAndHoldWithoutANotice) {
    QSignalSpy spy(&notices, &StopNotices::latestChanged);
    notices.hold(true);
    notices.hold(false);
    notices.dismiss();
    EXPECT_EQ(spy.count(), 0);
    // No sleep was started either: releasing the pointer without a notice begins no countdown.
    EXPECT_EQ(sleeper.sleepers(), 0u);

    notices.post("text", std::nullopt);
    notices.dismiss();
    EXPECT_FALSE(notices.latest());
    // Runs past the dismissed notice's deadline. The two signals are the post and the dismissal;
    // the old timer adds no third.
    pass(10s);
    EXPECT_EQ(spy.count(), 2);
}

TEST(StopNoticeWording, SaysWhereTheConversationIsKept) {
    const auto session = summary(SummarySpec("claude:a").named("Fix login"));
    const auto resume = summary(SummarySpec("claude:b"));
    struct Case {
        StoppedConversation conversation;
        std::optional<std::string> machine;
        std::string text;
        bool offersResume;
    };
    // The first flag decides whether the text mentions the conversation and whether a resume can
    // be offered: the first case carries a session to resume but offers none. The second flag adds
    // the place, under a named folder if there is one.
    const std::vector<Case> cases{
        {{false, true, "api", "Recent Folders", resume},
         std::nullopt,
         "Stopped “Fix login”.",
         false},
        {{true, false, std::nullopt, "Recent Folders", resume},
         "build-box",
         "Stopped “Fix login” on build-box. Its conversation is kept.",
         true},
        {{true, true, "api", "Recent Folders", resume},
         std::nullopt,
         "Stopped “Fix login”. Its conversation is under api in Recent Folders.",
         true},
        {{true, true, std::nullopt, "All Folders", std::nullopt},
         std::nullopt,
         "Stopped “Fix login”. Its conversation is in All Folders.",
         false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StopNotices::text(session, c.machine, c.conversation), c.text);
        EXPECT_EQ(StopNotices::resumable(c.conversation).has_value(), c.offersResume) << c.text;
    }
    StoppedConversation a{true, true, "api", "Recent Folders", resume};
    StoppedConversation b = a;
    // Just this field differs now, so the comparison has to take it into account.
    b.resumable.reset();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace corvane::ui
