#pragma once

#include "CorvaneCore/System/StoppableWorker.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace corvane::core {

// Threads that stay for calls that come again and again, a poll's every few seconds: `runAll`
// runs its calls at once, each on a worker of its own, and returns once all have returned. A
// worker is made only when every one is busy, and then kept, so that a steady poll makes no
// thread once it has its workers (a thread made for each call of a poll every 5 s was the idle
// application's own work).
//
// The calls must not throw (each keeps its own answer and its own failure) and must not call
// `runAll` of the same workers. Every member may be called from any thread; the destructor waits
// for the calls under way and then ends the workers.
class StandingWorkers {
public:
    StandingWorkers();
    ~StandingWorkers();
    StandingWorkers(const StandingWorkers &) = delete;
    StandingWorkers &operator=(const StandingWorkers &) = delete;

    void runAll(std::vector<std::function<void()>> calls);

    struct Shared;

private:
    // A worker's life: takes the calls one after another until it is asked to stop.
    static void serve(const std::stop_token &stop, const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> shared_;
    std::mutex workersLock_;
    std::vector<StoppableWorker> workers_;
};

} // namespace corvane::core
