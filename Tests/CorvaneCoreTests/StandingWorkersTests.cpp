#include "CorvaneCore/System/StandingWorkers.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using corvane::core::StandingWorkers;

namespace {

// Calls that return only once `count` of them have begun, so that run one after another they
// would never return; each notes the thread it ran on.
struct Meeting {
    std::mutex lock;
    std::condition_variable met;
    int begun = 0;
    std::set<pid_t> *ranOn;
    explicit Meeting(std::set<pid_t> &threads) : ranOn(&threads) {}
    std::function<void()> call(int count) {
        return [this, count] {
            std::unique_lock held(lock);
            ranOn->insert(static_cast<pid_t>(::syscall(SYS_gettid)));
            ++begun;
            met.notify_all();
            met.wait(held, [&] { return begun >= count; });
        };
    }
};

// The calls of one run, and of two threads' runs at once, each run at once on a worker of its
// own; a worker is made only while all are busy and stays for the runs after; a call that throws
// costs only itself.
TEST(StandingWorkers, RunsEveryCallAtOnceOnWorkersThatStay) {
    StandingWorkers workers;
    std::set<pid_t> first;
    {
        Meeting three(first);
        workers.runAll({three.call(3), three.call(3), three.call(3)});
    }
    ASSERT_EQ(first.size(), 3u);
    std::set<pid_t> later;
    for (int run = 0; run < 10; ++run) {
        Meeting two(later);
        workers.runAll({two.call(2), two.call(2)});
    }
    for (const pid_t thread : later)
        EXPECT_TRUE(first.count(thread)) << "a run made a worker while some stood idle";

    // Two threads' runs, four calls that all wait for each other: a fourth worker, and only one.
    std::set<pid_t> both;
    Meeting four(both);
    std::thread other([&] { workers.runAll({four.call(4), four.call(4)}); });
    workers.runAll({four.call(4), four.call(4)});
    other.join();
    EXPECT_EQ(both.size(), 4u);
    std::set<pid_t> all = first;
    all.insert(both.begin(), both.end());
    EXPECT_EQ(all.size(), 4u);

    std::atomic<int> done = 0;
    workers.runAll({[] { throw std::runtime_error("lost"); }, [&] { ++done; }});
    workers.runAll({[&] { ++done; }});
    EXPECT_EQ(done, 2);

    // A call started runs beside its caller until it is asked to stop, and is waited for.
    std::atomic<bool> stopped = false;
    StandingWorkers::Call call = workers.start([&](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any asked;
        std::unique_lock held(lock);
        asked.wait(held, stop, [] { return false; });
        stopped = true;
    });
    EXPECT_FALSE(call.isFinished());
    call.requestStop();
    call.wait();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(call.isFinished());
}

} // namespace
