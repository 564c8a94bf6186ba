/*
 * Checks that AsyncQueue gives a coroutine reader its items in push order and ends it on close.
 * The tests detach readAll(), push from the main or another thread, and call EventLoop::drain() so
 * the reader runs before results are compared.
 */
#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane::ui {
namespace {

QCoro::Task<> readAll(AsyncQueue<std::string> &queue, std::vector<std::string> *seen, bool *ended) {
    // The loop ends when next() yields no item.
    while (auto item = co_await queue.next())
        seen->push_back(*item);
    *ended = true;
}

TEST(AsyncQueue, DeliversPushesFromAnyThreadInOrderThenEndsOnClose) {
    AsyncQueue<std::string> queue;
    std::vector<std::string> seen;
    bool ended = false;
    queue.push("before the reader");
    detach(readAll(queue, &seen, &ended), "reader");
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i)
            queue.push("from thread " + std::to_string(i));
        queue.close();
    });
    producer.join();
    // The join ensures that close() has already run, so this push must be dropped and four items
    // remain.
    queue.push("after close");
    EventLoop::drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"before the reader", "from thread 0", "from thread 1",
                                              "from thread 2"}));
    EXPECT_TRUE(ended);
}

TEST(AsyncQueue, AReaderWaitsUntilSomethingArrives) {
    AsyncQueue<std::string> queue;
    std::vector<std::string> seen;
    bool ended = false;
    detach(readAll(queue, &seen, &ended), "reader");
    EventLoop::drain();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(ended);
    queue.push("late");
    EventLoop::drain();
    EXPECT_EQ(seen, std::vector<std::string>{"late"});
    // Running out of items only makes the reader wait again; close() is what ends it.
    EXPECT_FALSE(ended);
    queue.close();
    EventLoop::drain();
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace corvane::ui
