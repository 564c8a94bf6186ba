/*
 * Exercises the budget that shares out a limited number of remote channels among kinds of work
 * such as terminals, scripts, fetches and files. Leases are either granted at once or wait on a
 * thread of their own until a release, a higher limit, a deadline or a stop request settles them.
 * Time comes from a manual clock, so deadlines and the lingering of timed-out channels pass only
 * when a test advances it. The usage snapshot shows the counts in between.
 */
#include "CorvaneCore/Remote/Connection/RemoteChannelBudget.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "Support/ManualClock.h"
#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using ChannelKind = RemoteChannelKind;

// Each test gets a new budget of 10 channels with a linger time of 30 seconds. The clock is
// declared before the budget because the budget is built from it.
class RemoteChannelBudgetTests : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RemoteChannelBudget> budget = RemoteChannelBudget::make(10, 30s, clock);

    // Meant for leases that are granted at once. One that had to wait would block the test's own
    // thread, which is also the one that moves the clock.
    std::vector<std::shared_ptr<RemoteChannelLease>> take(ChannelKind kind, int count) {
        std::vector<std::shared_ptr<RemoteChannelLease>> leases;
        for (int index = 0; index < count; ++index)
            leases.push_back(budget->lease(kind, 1s));
        return leases;
    }

    // A lease that waits, on a thread of its own; returns once the budget's timer sleeps
    // towards the lease's deadline, so that moving the clock reaches it.
    std::future<std::shared_ptr<RemoteChannelLease>> waiting(ChannelKind kind,
                                                             std::stop_token stop = {}) {
        // Both counts are read before the thread starts; read afterwards, they might already
        // include the new waiter, and the waits below would not end.
        const int before = budget->usage().waiting;
        const auto sleeps = clock->sleepsStarted();
        // A future from std::async waits for its thread when it is destroyed, so a test should see
        // each of these leases granted or refused before it returns.
        auto future = std::async(std::launch::async,
                                 [this, kind, stop] { return budget->lease(kind, 60s, stop); });
        // Also stops when the lease is settled without queueing, since the waiting count might
        // then not change at all.
        while (budget->usage().waiting == before && !isReady(future))
            std::this_thread::yield();
        if (!isReady(future))
            clock->waitForSleepsStarted(sleeps + 1);
        return future;
    }

    // A wait of zero only looks at the state; the result stays in the future for a later get.
    static bool isReady(std::future<std::shared_ptr<RemoteChannelLease>> &future) {
        return future.wait_for(0s) == std::future_status::ready;
    }
};

TEST_F(RemoteChannelBudgetTests, LimitsAreNeverBelowTwo) {
    for (int limit : {0, 1, 2})
        EXPECT_EQ(RemoteChannelBudget::make(limit, 30s, clock)->usage().limit, 2);
    budget->setLimit(1);
    EXPECT_EQ(budget->usage().limit, 2);
    // Taking the set limit away brings back the 10 the fixture began with.
    budget->setLimit(std::nullopt);
    EXPECT_EQ(budget->usage().limit, 10);
}

TEST_F(RemoteChannelBudgetTests, TerminalsWatchesAndProbesNeverWait) {
    budget->setLimit(2);
    const auto leases = take(ChannelKind::terminal, 2);
    const auto more = take(ChannelKind::watch, 1);
    const auto probe = take(ChannelKind::probe, 1);
    // Two terminals, a watch and a probe make 4 in use against a limit of 2. The free count would
    // be -2 and is held at 0; with the limit raised to 6 it becomes 2.
    EXPECT_EQ(budget->usage().inUse(), 4);
    EXPECT_GT(budget->usage().inUse(), budget->usage().limit) << "none waited for a free channel";
    EXPECT_EQ(budget->usage().free(), 0) << "never below 0";
    budget->setLimit(6);
    EXPECT_EQ(budget->usage().free(), 2);
}

TEST_F(RemoteChannelBudgetTests, ScriptsComeBeforeFetchesAndFetchesKeepOneChannelFree) {
    auto held = take(ChannelKind::script, 10);
    auto fetch = waiting(ChannelKind::fetch);
    auto script = waiting(ChannelKind::script);
    // One channel comes free: the script that came later is served, the fetch still waits.
    held.back()->release(false);
    held.pop_back();
    auto granted = script.get();
    // The fetch queued first, so being served in order of arrival would have given it this
    // channel.
    EXPECT_EQ(granted->kind(), ChannelKind::script);
    EXPECT_FALSE(isReady(fetch));
    // Two free channels let the fetch in.
    granted->release(false);
    // Nine channels are in use again and one is free, which a fetch may not take because none
    // would be left. The next release makes it two.
    EXPECT_FALSE(isReady(fetch));
    held.back()->release(false);
    held.pop_back();
    EXPECT_EQ(fetch.get()->kind(), ChannelKind::fetch);
}

TEST_F(RemoteChannelBudgetTests, WaitersAreGrantedAsRoomComesScriptsFirst) {
    auto held = take(ChannelKind::script, 10);
    auto fetch = waiting(ChannelKind::fetch);
    auto first = waiting(ChannelKind::script);
    auto second = waiting(ChannelKind::script);
    EXPECT_EQ(budget->usage().waiting, 3);
    // With 10 held, a limit of 13 gives three free channels. The two scripts take two of them, and
    // the one left over is not enough for the fetch; a limit of 14 leaves two.
    budget->setLimit(13);
    EXPECT_EQ(first.get()->kind(), ChannelKind::script);
    EXPECT_EQ(second.get()->kind(), ChannelKind::script);
    EXPECT_FALSE(isReady(fetch));
    budget->setLimit(14);
    EXPECT_EQ(fetch.get()->kind(), ChannelKind::fetch);
}

TEST_F(RemoteChannelBudgetTests, AFileLeaseIsRefusedAtOnceWhenTerminalsAndWatchesLeaveNoRoom) {
    budget->setLimit(4);
    budget->setTerminals(2);
    const auto watch = take(ChannelKind::watch, 1);
    // Two terminals and a watch leave one channel out of 4, and the file lease is still refused.
    // The clock stands still here, so the refusal cannot come from the 10 seconds running out.
    EXPECT_THROW(budget->lease(ChannelKind::file, 10s), ProjectFileError);
    EXPECT_EQ(budget->usage().waiting, 0);
}

TEST_F(RemoteChannelBudgetTests, ALeaseThatWaitsTooLongIsRefused) {
    auto held = take(ChannelKind::script, 10);
    auto script = waiting(ChannelKind::script);
    auto file = waiting(ChannelKind::file);
    // One second past the 60 that waiting asks for. Both leases run out together, but a script
    // reports it as a RemoteError and a file as a ProjectFileError.
    clock->advance(61s);
    try {
        script.get();
        FAIL() << "a script was granted";
    } catch (const RemoteError &error) {
        EXPECT_EQ(error.description(), "refused: every channel the computer allows was in use");
    }
    EXPECT_THROW(file.get(), ProjectFileError);
    EXPECT_EQ(budget->usage().waiting, 0);
}

TEST_F(RemoteChannelBudgetTests, ACancelledWaiterLeavesTheQueue) {
    auto held = take(ChannelKind::script, 10);
    std::stop_source stop;
    auto script = waiting(ChannelKind::script, stop.get_token());
    stop.request_stop();
    // The clock has not moved, so only the stop request can have ended the wait.
    EXPECT_THROW(script.get(), RemoteCancelled);
    EXPECT_EQ(budget->usage().waiting, 0);
}

TEST_F(RemoteChannelBudgetTests, ReleasesCountOnceAndTimedOutChannelsLinger) {
    auto lease = budget->lease(ChannelKind::script, 1s);
    const auto sleeps = clock->sleepsStarted();
    // A channel released as timed out leaves the held ones but still counts against the limit for
    // 30 seconds. The second call must not add another, so the lingering count below is 1.
    lease->release(true);
    lease->release(true);
    clock->waitForSleepsStarted(sleeps + 1);
    auto usage = budget->usage();
    EXPECT_TRUE(usage.held.empty());
    EXPECT_EQ(usage.lingering, 1);

    // With the lingering channel the budget is full for scripts; its expiry lets one in.
    auto held = take(ChannelKind::script, 9);
    auto script = waiting(ChannelKind::script);
    // At 29 seconds the channel still lingers, and the next second completes the 30. The script's
    // own deadline of 60 seconds is not reached.
    clock->advance(29s);
    EXPECT_FALSE(isReady(script));
    clock->advance(1s);
    EXPECT_EQ(script.get()->kind(), ChannelKind::script);
    EXPECT_EQ(budget->usage().lingering, 0);
}

TEST_F(RemoteChannelBudgetTests, ANewMasterForgetsLingeringChannelsAndTerminalsButNotLeases) {
    const auto leases = take(ChannelKind::script, 2);
    budget->noteRefused();
    budget->setTerminals(3);
    budget->newMaster();
    const auto usage = budget->usage();
    EXPECT_EQ(usage.lingering, 0);
    EXPECT_EQ(usage.terminals, 0);
    // The two leases are still in their owners' hands, so they keep counting under the new master.
    EXPECT_EQ(usage.held.at(ChannelKind::script), 2);
    // A negative count is taken as 0, as otherwise it would add room that does not exist.
    budget->setTerminals(-1);
    EXPECT_EQ(budget->usage().terminals, 0);
}

} // namespace
} // namespace corvane::core
