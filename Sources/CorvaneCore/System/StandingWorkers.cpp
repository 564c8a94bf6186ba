#include "CorvaneCore/System/StandingWorkers.h"

#include <condition_variable>
#include <deque>
#include <stop_token>

namespace corvane::core {

struct StandingWorkers::Shared {
    // The calls of one `runAll`, counted down as they return.
    struct Batch {
        std::mutex lock;
        std::condition_variable done;
        std::size_t left = 0;
    };
    struct Call {
        std::function<void()> run;
        std::shared_ptr<Batch> batch;
    };
    std::mutex lock;
    std::condition_variable_any called;
    std::deque<Call> calls;
    // Workers waiting for a call, those just made included.
    std::size_t idle = 0;
};

void StandingWorkers::serve(const std::stop_token &stop, const std::shared_ptr<Shared> &shared) {
    std::unique_lock lock(shared->lock);
    for (;;) {
        if (!shared->called.wait(lock, stop, [&] { return !shared->calls.empty(); }))
            return;
        Shared::Call call = std::move(shared->calls.front());
        shared->calls.pop_front();
        --shared->idle;
        lock.unlock();
        try {
            call.run();
        } catch (...) {
            // A call keeps its own failure; the worker stays for the next.
        }
        call.run = {};
        lock.lock();
        // Waiting again before its run is told it returned, so that the run after counts on it.
        ++shared->idle;
        std::lock_guard counting(call.batch->lock);
        if (--call.batch->left == 0)
            call.batch->done.notify_all();
    }
}

StandingWorkers::StandingWorkers() : shared_(std::make_shared<Shared>()) {}

StandingWorkers::~StandingWorkers() {
    std::vector<StoppableWorker> workers;
    {
        std::lock_guard lock(workersLock_);
        workers = std::move(workers_);
    }
    // Each asks its worker to stop and joins it.
    workers.clear();
}

void StandingWorkers::runAll(std::vector<std::function<void()>> calls) {
    if (calls.empty())
        return;
    auto batch = std::make_shared<Shared::Batch>();
    batch->left = calls.size();
    std::size_t toMake = 0;
    {
        std::lock_guard lock(shared_->lock);
        for (auto &call : calls)
            shared_->calls.push_back({std::move(call), batch});
        // Counted as waiting from now on, so that a call of another thread meanwhile counts on
        // them too.
        if (shared_->calls.size() > shared_->idle)
            toMake = shared_->calls.size() - shared_->idle;
        shared_->idle += toMake;
    }
    if (toMake > 0) {
        std::lock_guard lock(workersLock_);
        for (std::size_t made = 0; made < toMake; ++made)
            workers_.push_back(StoppableWorker::start(
                [shared = shared_](std::stop_token stop) { serve(stop, shared); }));
    }
    shared_->called.notify_all();
    std::unique_lock waiting(batch->lock);
    batch->done.wait(waiting, [&] { return batch->left == 0; });
}

} // namespace corvane::core
