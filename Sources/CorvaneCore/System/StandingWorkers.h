#pragma once

#include "CorvaneCore/System/StoppableWorker.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace corvane::core {

// Threads that stay for work that comes again and again, a poll's every few seconds, a watch's
// at every change: each call runs on a worker of its own, at once; a worker is made only when
// every one is busy, and then kept, so that work that comes steadily makes no thread once it
// has its workers (a thread made for each call of a poll every 5 s, or for each change an agent
// made to a file of its own, was the idle application's own work).
//
// Calls must not throw. Every member may be called from any thread. The destructor ends the
// workers once the calls under way have returned; calls not begun by then are dropped, told
// finished.
class StandingWorkers {
public:
    // One call started: asked to stop through its token, waited for with `wait`.
    class Call {
    public:
        void requestStop();
        // Until the call has returned (or was dropped); at once on the worker running it.
        void wait();
        bool isFinished() const;

        struct State;
        explicit Call(std::shared_ptr<State> state) : state_(std::move(state)) {}

    private:
        std::shared_ptr<State> state_;
    };

    StandingWorkers();
    ~StandingWorkers();
    StandingWorkers(const StandingWorkers &) = delete;
    StandingWorkers &operator=(const StandingWorkers &) = delete;

    // `work(std::stop_token)` on a worker; returns at once.
    Call start(std::function<void(std::stop_token)> work);
    // The calls at once, each on a worker of its own; returns once all have returned.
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
