/*
 * Checks a stream whose producer holds a continuation and whose consumer calls next(), which waits
 * until there is an element, an end or a stop request. Signals run both ways: finish() ends the
 * consumer's loop, and the end of the stream's life cancels the producer and stops an adopted
 * task. The last test sends values to several subscribers and counts the copies made.
 */
#include "model/Stream.h"
#include "model/StreamBroadcast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

using namespace corvane;

TEST(StreamTest, DeliversBufferedElementsBeforeItsEnd) {
    auto [stream, continuation] = Stream<std::string>::make();
    EXPECT_TRUE(continuation.yield("a"));
    EXPECT_TRUE(continuation.yield("b"));
    continuation.finish();
    // After finish() a yield is refused and its element is not delivered, while the two already
    // buffered still are.
    EXPECT_FALSE(continuation.yield("late"));
    EXPECT_EQ(stream.next(), "a");
    EXPECT_EQ(stream.next(), "b");
    EXPECT_EQ(stream.next(), std::nullopt);
    // The end is lasting: asking again gives the same empty answer and does not wait.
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
    // Nothing is yielded or finished here, so only the stop request can end this wait, whether it
    // comes before or during it. Stopping one wait does not cancel the stream.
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
        // Moving the stream hands over the duty to cancel, so the count stays 0 here and rises to
        // 1 only when the block ends.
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
            // The condition is never true, so this wait ends only on a stop request. The flag is
            // set after it and is read once the block has ended, which holds only if the stream
            // both stops the task and joins it.
            idle.wait(guard, stop, [] { return false; });
            taskEnded = true;
        }));
        EXPECT_EQ(stream.next(), 1);
    }
    EXPECT_TRUE(taskEnded);
}

// A value that counts the copies made of it.
struct CountedCopies {
    // A value and its copies share one counter, so the original can report copies made elsewhere.
    // A moved-from value has given its counter away and must not be copied.
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    CountedCopies() = default;
    CountedCopies(const CountedCopies &other) : copies(other.copies) { ++*copies; }
    CountedCopies &operator=(const CountedCopies &other) {
        copies = other.copies;
        ++*copies;
        return *this;
    }
    CountedCopies(CountedCopies &&) noexcept = default;
    CountedCopies &operator=(CountedCopies &&) noexcept = default;
};

// A subscriber whose stream went is let go: what is sent afterwards is handed to the ones left
// alone, whether it went before anything was sent or after it read.
TEST(StreamBroadcastTest, ASubscriberWhoseStreamWentIsHandedNothing) {
    StreamBroadcast<CountedCopies> broadcast;
    auto kept = broadcast.subscribe();
    (void)broadcast.subscribe(); // went at once
    {
        auto late = broadcast.subscribe();
        broadcast.send(CountedCopies());
        EXPECT_TRUE(late.next().has_value());
    }
    // Takes the element sent earlier, so the final read can only be answered by the second send.
    ASSERT_TRUE(kept.next().has_value());
    // Being const, the value cannot be moved from, so each subscriber handed it costs a copy.
    const CountedCopies value;
    broadcast.send(value);
    EXPECT_EQ(*value.copies, 1) << "one copy, for the one subscriber left";
    EXPECT_TRUE(kept.next().has_value());
}
