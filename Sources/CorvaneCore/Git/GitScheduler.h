#pragma once

#include "CorvaneCore/System/StoppableWorker.h"
#include "model/WallClock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace corvane::core {

// The git service's delayed and background work: timers that wait on the injected clock on one
// thread of their own, and threads for work that blocks (git runs, watches). Everything is
// stopped and joined by `stop()` or the destructor; a cancelled timer never runs.
class GitScheduler {
public:
    using TimerId = std::uint64_t;

    explicit GitScheduler(Clock &clock);
    ~GitScheduler();
    GitScheduler(const GitScheduler &) = delete;
    GitScheduler &operator=(const GitScheduler &) = delete;

    // Runs `work` on the timer thread once the clock reaches `due` (at once when it has).
    TimerId at(Date due, std::function<void()> work);
    void cancel(TimerId timer);

    // Runs `work` on a thread of its own; its token is stopped when the scheduler stops.
    void spawn(std::function<void(std::stop_token)> work);

    void stop();

private:
    void timerLoop(std::stop_token stop);
    void reapFinishedLocked();

    Clock &clock_;
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::multimap<Date, std::pair<TimerId, std::function<void()>>> timers_;
    TimerId nextTimer_ = 1;
    std::stop_source interruptSleep_;
    std::list<StoppableWorker> workers_;
    bool stopped_ = false;
    std::jthread timerThread_;
};

} // namespace corvane::core
