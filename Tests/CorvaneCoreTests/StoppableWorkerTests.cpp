#include "CorvaneCore/System/StoppableWorker.h"

#include "Support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

TEST(StoppableWorkerTest, AStopCutsTheWorksWaitShortAndTheWorkerWaitsForIt) {
    std::atomic<bool> wholeWaitPassed{true};
    std::atomic<bool> returned{false};
    {
        auto worker = StoppableWorker::start([&](std::stop_token stop) {
            wholeWaitPassed = waitFor(stop, 1h);
            returned = true;
        });
        EXPECT_TRUE(worker.isRunning());
        EXPECT_FALSE(returned) << "nothing asked the work to stop yet";
    }
    EXPECT_TRUE(returned);
    EXPECT_FALSE(wholeWaitPassed);

    std::stop_source source;
    EXPECT_TRUE(waitFor(source.get_token(), 1ms));
    source.request_stop();
    EXPECT_FALSE(waitFor(source.get_token(), 1h));
}

TEST(StoppableWorkerTest, IsFinishedOnlyOnceWhatTheWorkHeldIsReleased) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watched = held;
    std::promise<void> release;
    auto worker = StoppableWorker::start([held = std::move(held), gate = release.get_future()](
                                             std::stop_token) mutable { gate.wait(); });
    EXPECT_FALSE(worker.isFinished());
    release.set_value();
    worker.join();
    EXPECT_TRUE(worker.isFinished());
    EXPECT_TRUE(watched.expired());
}

TEST(StoppableWorkerTest, StopWithinJoinsWorkThatStopsAndLetsGoWorkThatCannot) {
    auto stopping = StoppableWorker::start([](std::stop_token stop) { waitFor(stop, 1h); });
    EXPECT_TRUE(stopping.stopWithin(1h));
    EXPECT_FALSE(stopping.isRunning());

    // Stuck in a call that no stop reaches: let go, with what it holds, and ends by itself later.
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watched = held;
    std::promise<void> release;
    auto stuck = StoppableWorker::start(
        [held = std::move(held), gate = release.get_future()](std::stop_token) { gate.wait(); });
    EXPECT_FALSE(stuck.stopWithin(1ms));
    EXPECT_FALSE(stuck.isRunning());
    EXPECT_FALSE(watched.expired());
    release.set_value();
    EXPECT_TRUE(corvane::testing::eventually([&] { return watched.expired(); }, 10s));
}

TEST(StoppableWorkerTest, AWorkerReleasedByItsOwnWorkLetsItsThreadEndAlone) {
    auto owner = std::make_shared<std::unique_ptr<StoppableWorker>>();
    std::promise<void> started;
    std::promise<bool> released;
    auto ended = released.get_future();
    *owner = std::make_unique<StoppableWorker>(StoppableWorker::start(
        [owner, ready = started.get_future(), &released](std::stop_token) mutable {
            ready.wait();
            owner->reset();
            released.set_value(true);
        }));
    started.set_value();
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ended.get());
}

TEST(StoppableWorkerTest, AnAnswerComesBackOrThrowsWhatTheWorkThrew) {
    auto answer = WorkerAnswer<std::string>::start([] { return std::string("done"); });
    EXPECT_EQ(answer.get(), "done");

    auto failing = WorkerAnswer<int>::start([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(StoppableWorkerTest, AnAnswerDroppedUnaskedStopsItsWorkAndWaitsForIt) {
    std::atomic<bool> wholeWaitPassed{true};
    {
        auto answer = WorkerAnswer<bool>::start([&](std::stop_token stop) {
            wholeWaitPassed = waitFor(stop, 1h);
            return true;
        });
    }
    EXPECT_FALSE(wholeWaitPassed);
}

} // namespace
