/*
 * Checks that an armed escalation runs its action once after five seconds of grace, and not at all
 * when it is cancelled or dropped before that. Time is a manual clock, while the waiting task runs
 * on its own, so a test first waits until the task sleeps, then moves the clock, then waits for
 * the action or for the task to wake.
 */
#include "CorvaneCore/Execution/HangUpEscalation.h"

#include "Support/Eventually.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

// Counts the escalations and lets a test wait for one.
class Runs {
public:
    // The action holds a plain pointer to this object, which therefore has to outlive every
    // escalation armed with it.
    std::function<void()> action() {
        return [this] {
            std::lock_guard guard(lock_);
            ++count_;
            changed_.notify_all();
        };
    }
    int count() const {
        std::lock_guard guard(lock_);
        return count_;
    }
    bool waitFor(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return count_ >= count; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Waits until no task sleeps on the clock any more: a woken task has then decided.
void waitUntilAwake(const ManualClock &clock) {
    ASSERT_TRUE(corvane::testing::eventually([&] { return clock.sleepers() == 0; }, 10s,
                                             std::chrono::milliseconds(1)));
}

class HangUpEscalationTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runs runs;
};

} // namespace

TEST_F(HangUpEscalationTest, RunsOnceWhenTheWholeGracePassed) {
    auto escalation = HangUpEscalation::arm(clock, runs.action());
    // Moving the clock before the task sleeps would start its grace at the later time, and the
    // steps below would no longer add up to 5000 ms.
    clock->waitForSleepers(1);
    clock->advance(4999ms);
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_EQ(runs.count(), 0);

    clock->advance(1ms);
    ASSERT_TRUE(runs.waitFor(1));
    // A cancel after the escalation ran changes nothing, and nothing runs twice.
    escalation->cancel();
    escalation.reset();
    clock->advance(1h);
    EXPECT_EQ(runs.count(), 1);
}

TEST_F(HangUpEscalationTest, NeverRunsOnceCancelledOrDropped) {
    auto cancelled = HangUpEscalation::arm(clock, runs.action());
    auto dropped = HangUpEscalation::arm(clock, runs.action());
    clock->waitForSleepers(2);
    clock->advance(2s);

    cancelled->cancel();
    dropped.reset();
    // Both tasks have to be done before the count is read; otherwise a zero could just mean that
    // one hasn't decided yet.
    waitUntilAwake(*clock);
    clock->advance(1h);
    EXPECT_EQ(runs.count(), 0);
}

TEST_F(HangUpEscalationTest, ARearmedGraceCountsFromTheLatestHangUp) {
    auto escalation = HangUpEscalation::arm(clock, runs.action());
    clock->waitForSleepers(1);
    clock->advance(3s);
    escalation->cancel();
    // Without this wait, the cancelled task could still be the one sleeper counted after the new
    // arm.
    waitUntilAwake(*clock);
    escalation = HangUpEscalation::arm(clock, runs.action());
    clock->waitForSleepers(1);

    clock->advance(2s); // the first grace would have ended here
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_EQ(runs.count(), 0);
    // The second grace began at 3 s and so ends at 8 s, which this step reaches: 3 + 2 + 3.
    clock->advance(3s);
    ASSERT_TRUE(runs.waitFor(1));
    clock->advance(1h);
    EXPECT_EQ(runs.count(), 1);
}
