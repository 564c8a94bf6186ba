/*
 * Drives HostedScroll against a fake history that holds back its answers and scroll completions
 * until a test releases them, on a clock that moves only when advanced. A wheel event enters
 * through handle, waits while the history is asked whether the program tracks the mouse, and then
 * goes either to the history as whole lines or back to the view through the delivery callback.
 * Tests therefore have to call answer before finishScroll, and finishScroll before the next batch
 * can go out. Router holds the pieces together and records what reached the view.
 */
#include "CorvaneUI/Terminal/HostedScroll.h"
#include "Terminal/ManualTimers.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

// A tmux that answers only when the test says so.
class FakeHistory : public HostedHistory {
public:
    // There is one slot for the callback, so a second question before the first is answered would
    // replace it. The counter lets tests prove that no such question was asked.
    void programTracksMouse(std::function<void(std::optional<bool>)> answer) override {
        ++questions;
        pendingAnswer = std::move(answer);
    }
    void scrollHistory(int lines, std::function<void()> done) override {
        scrolled.push_back(lines);
        pendingScroll = std::move(done);
    }
    // Unlike the two calls above, this one completes before it returns, so a test sees the effect
    // of leaving at once.
    void leaveHistory(std::function<void()> done) override {
        ++left;
        done();
    }
    void answer(std::optional<bool> tracksMouse) {
        // The callback is moved out and the slot cleared before the call, because the callback may
        // store a new one. Clearing afterwards would wipe that one out. Calling this with nothing
        // pending throws std::bad_function_call.
        auto callback = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        callback(tracksMouse);
    }
    void finishScroll() {
        // Finishing one scroll can start the next from inside the callback, which fills
        // pendingScroll again, so the slot has to be free by then.
        auto callback = std::move(pendingScroll);
        pendingScroll = nullptr;
        callback();
    }

    int questions = 0;
    int left = 0;
    std::vector<int> scrolled;
    std::function<void(std::optional<bool>)> pendingAnswer;
    std::function<void()> pendingScroll;
};

// The lambdas capture this, so a Router must stay where it was built and not be copied or moved.
struct Router {
    testing::ManualTimers time;
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::vector<WheelEvent> delivered;
    // Points per line. Tests with points count in seventeenths, and an empty value stands for a
    // view that is gone.
    std::optional<double> lineHeight = 17;
    std::shared_ptr<HostedScroll> scroll = std::make_shared<HostedScroll>(
        history, time.timers, [this] { return lineHeight; },
        [this](const WheelEvent &event) { delivered.push_back(event); });
};

WheelEvent click(double lines) {
    return WheelEvent{lines, false, WheelEvent::Phase::none};
}
// The true marks the amount as points, which have to be divided by the line height, whereas click
// gives whole lines.
WheelEvent touch(double points, WheelEvent::Phase phase, bool momentum = false) {
    return WheelEvent{points, true, phase, momentum};
}

TEST(HostedScroll, ParksEventsUntilTheRouteIsKnownAndReplaysThemInOrder) {
    Router r;
    EXPECT_TRUE(r.scroll->handle(click(1)));
    EXPECT_TRUE(r.scroll->handle(click(2)));
    EXPECT_EQ(r.history->questions, 1);
    r.history->answer(false);
    // The first click goes out at once as 1. The second is held until finishScroll and then goes
    // out as 2.
    EXPECT_EQ(r.scroll->route(), HostedScroll::Route::history);
    // Both parked clicks went out as one scroll after the first pass finished.
    EXPECT_EQ(r.history->scrolled, std::vector<int>{1});
    r.history->finishScroll();
    EXPECT_EQ(r.history->scrolled, (std::vector<int>{1, 2}));
    r.history->finishScroll();
    EXPECT_TRUE(r.scroll->historyMayBeShown());
}

TEST(HostedScroll, GivesTheWheelBackToTheViewWhenTheProgramTracksTheMouseOrNobodyAnswers) {
    // A yes and no answer at all must lead to the same route. The parked click comes back through
    // the callback, while later clicks are refused with false so that the caller handles them
    // itself.
    for (std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>()}) {
        Router r;
        EXPECT_TRUE(r.scroll->handle(click(1)));
        r.history->answer(answer);
        EXPECT_EQ(r.delivered.size(), 1u);
        EXPECT_FALSE(r.scroll->handle(click(1)));
        EXPECT_TRUE(r.history->scrolled.empty());
    }
}

// These wheels are refused before any routing, so they do not even cause a question.
TEST(HostedScroll, LeavesShiftAndAltWheelsToTheView) {
    Router r;
    WheelEvent shifted = click(1);
    shifted.shift = true;
    WheelEvent alted = click(1);
    alted.alt = true;
    EXPECT_FALSE(r.scroll->handle(shifted));
    EXPECT_FALSE(r.scroll->handle(alted));
    EXPECT_EQ(r.history->questions, 0);
}

TEST(HostedScroll, AsksAgainOnlyForAGestureThatStartsASecondAfterTheLastAnswer) {
    Router r;
    r.scroll->handle(touch(17, WheelEvent::Phase::began));
    r.history->answer(false);
    r.history->finishScroll();
    // The answer came at 0 ms. A gesture starting at 500 ms still uses it, momentum at 1100 ms
    // belongs to the running gesture, and only the gesture that starts at 1100 ms asks again.
    r.time.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(r.scroll->handle(touch(17, WheelEvent::Phase::began)));
    EXPECT_EQ(r.history->questions, 1);
    r.history->finishScroll();
    r.time.advance(std::chrono::milliseconds(600));
    // Momentum keeps its gesture's route however late it comes.
    EXPECT_TRUE(r.scroll->handle(touch(17, WheelEvent::Phase::changed, true)));
    EXPECT_EQ(r.history->questions, 1);
    r.history->finishScroll();
    // A new gesture after the second: asked again, its first event waits.
    const auto before = r.history->scrolled.size();
    EXPECT_TRUE(r.scroll->handle(touch(17, WheelEvent::Phase::began)));
    EXPECT_EQ(r.history->questions, 2);
    EXPECT_EQ(r.history->scrolled.size(), before);
    r.history->answer(true);
    EXPECT_EQ(r.delivered.size(), 1u);
}

// Three moves of 5 points make 15, short of a 17-point line. The fourth makes 20, which sends one
// line and keeps 3 points, a fraction of 3/17.
TEST(HostedScroll, TurnsPointsIntoWholeLinesAndKeepsTheRest) {
    Router r;
    r.scroll->handle(touch(5, WheelEvent::Phase::began));
    r.history->answer(false);
    r.scroll->handle(touch(5, WheelEvent::Phase::changed));
    r.scroll->handle(touch(5, WheelEvent::Phase::changed));
    EXPECT_TRUE(r.history->scrolled.empty());
    r.scroll->handle(touch(5, WheelEvent::Phase::changed));
    EXPECT_EQ(r.history->scrolled, std::vector<int>{1});
    EXPECT_NEAR(r.scroll->fraction(), 3.0 / 17.0, 1e-9);
    r.history->finishScroll();

    // Downwards the amount is cut towards zero: -25.5 / 17 is -1.5, so -1 line is sent and -0.5
    // stays. Scrolling down from the live screen leaves no history showing.
    Router down;
    down.scroll->handle(touch(-25.5, WheelEvent::Phase::began));
    down.history->answer(false);
    EXPECT_EQ(down.history->scrolled, std::vector<int>{-1});
    EXPECT_NEAR(down.scroll->fraction(), -0.5, 1e-9);
    EXPECT_FALSE(down.scroll->historyMayBeShown());
}

TEST(HostedScroll, BatchesWheelInputWhileAScrollIsUnderWay) {
    Router r;
    r.scroll->handle(click(1));
    r.history->answer(false);
    ASSERT_EQ(r.history->scrolled, std::vector<int>{1});
    // Both events arrive while the first scroll is unfinished and add up to 0, so finishing it
    // sends nothing. The 2 that follows finds no scroll under way and goes out at once.
    r.scroll->handle(WheelEvent{3, false, WheelEvent::Phase::changed});
    r.scroll->handle(WheelEvent{-3, false, WheelEvent::Phase::changed});
    r.history->finishScroll();
    EXPECT_EQ(r.history->scrolled, std::vector<int>{1}) << "up and down cancel out";
    r.scroll->handle(WheelEvent{2, false, WheelEvent::Phase::changed});
    EXPECT_EQ(r.history->scrolled, (std::vector<int>{1, 2}));
}

TEST(HostedScroll, UsesTheFallbackLineHeightOnceTheViewIsGone) {
    Router r;
    r.lineHeight.reset();
    // Two lines from 28 points hold for a fallback height above 9.33 and up to 14 points.
    r.scroll->handle(touch(28, WheelEvent::Phase::began));
    r.history->answer(false);
    EXPECT_EQ(r.history->scrolled, std::vector<int>{2});
}

// The history shows while more lines were scrolled up than back down; leaving goes back to the
// live screen in one step instead of scrolling through everything scrolled up.
TEST(HostedScroll, KnowsWhetherHistoryShowsAndLeavesItInOneStep) {
    Router r;
    std::vector<int> moved;
    r.scroll->onScrolled = [&](int lines) { moved.push_back(lines); };
    // The count of lines above the live screen runs 5, then 2, then 0 because -10 stops at the
    // live screen, then 4, then 100004. Leaving reports that whole count back as -100004 without a
    // further scrollHistory call.
    r.scroll->scrollBy(5);
    r.history->finishScroll();
    EXPECT_TRUE(r.scroll->historyMayBeShown());
    r.scroll->scrollBy(-3);
    r.history->finishScroll();
    EXPECT_TRUE(r.scroll->historyMayBeShown());
    r.scroll->scrollBy(-10);
    r.history->finishScroll();
    EXPECT_FALSE(r.scroll->historyMayBeShown()) << "back at the live screen";
    r.scroll->scrollBy(4);
    r.history->finishScroll();
    EXPECT_TRUE(r.scroll->historyMayBeShown()) << "scrolling back past the screen counts nothing";

    r.scroll->scrollBy(100000);
    r.history->finishScroll();
    r.scroll->leave();
    EXPECT_EQ(r.history->left, 1);
    EXPECT_FALSE(r.scroll->historyMayBeShown());
    EXPECT_EQ(r.history->scrolled, (std::vector<int>{5, -3, -10, 4, 100000}));
    EXPECT_EQ(moved.back(), -100004) << "the selection moves back with the text";
}

} // namespace
} // namespace corvane::ui
