#include "model/Stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace corvane;

TEST(StreamTest, DeliversBufferedElementsBeforeItsEnd) {
    auto [stream, continuation] = Stream<std::string>::make();
    EXPECT_TRUE(continuation.yield("a"));
    EXPECT_TRUE(continuation.yield("b"));
    continuation.finish();
    EXPECT_FALSE(continuation.yield("late"));
    EXPECT_EQ(stream.next(), "a");
    EXPECT_EQ(stream.next(), "b");
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(StreamTest, WaitsForAProducerOnAnotherThread) {
    auto [stream, continuation] = Stream<int>::make();
    std::jthread producer([continuation]() mutable {
        for (int i = 0; i < 100; ++i)
            continuation.yield(i);
        continuation.finish();
    });
    int expected = 0;
    while (auto value = stream.next())
        EXPECT_EQ(*value, expected++);
    EXPECT_EQ(expected, 100);
}

TEST(StreamTest, AStopRequestEndsTheWait) {
    auto [stream, continuation] = Stream<int>::make();
    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_EQ(stream.next(stop.get_token()), std::nullopt);
    EXPECT_FALSE(continuation.isCancelled());
}

TEST(StreamTest, TellsTheProducerWhenTheConsumerStops) {
    std::atomic<int> cancelled = 0;
    std::optional<StreamContinuation<int>> kept;
    {
        auto [stream, continuation] = Stream<int>::make();
        continuation.onCancel([&] { ++cancelled; });
        kept = continuation;
        Stream<int> moved = std::move(stream);
        EXPECT_EQ(cancelled, 0);
    }
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(kept->isCancelled());
    EXPECT_FALSE(kept->yield(1));
    // A producer that asks too late is told at once.
    kept->onCancel([&] { ++cancelled; });
    EXPECT_EQ(cancelled, 2);
}

TEST(StreamTest, StopsAndJoinsTheTaskThatFeedsIt) {
    std::atomic<bool> taskEnded = false;
    {
        auto [stream, continuation] = Stream<int>::make();
        stream.adopt(std::jthread([&, continuation](std::stop_token stop) mutable {
            continuation.yield(1);
            std::mutex lock;
            std::condition_variable_any idle;
            std::unique_lock guard(lock);
            idle.wait(guard, stop, [] { return false; });
            taskEnded = true;
        }));
        EXPECT_EQ(stream.next(), 1);
    }
    EXPECT_TRUE(taskEnded);
}
