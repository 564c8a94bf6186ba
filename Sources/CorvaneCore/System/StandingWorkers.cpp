#include "CorvaneCore/System/StandingWorkers.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace corvane::core {

struct StandingWorkers::Call::State {
    std::function<void(std::stop_token)> work;
    std::stop_source stop;
    mutable std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // The worker running it, while it runs.
    std::thread::id runner;

    void finish() {
        {
            std::lock_guard guard(lock);
            finished = true;
            runner = {};
        }
        done.notify_all();
    }
};

struct StandingWorkers::Shared {
    std::mutex lock;
    std::condition_variable_any called;
    std::deque<std::shared_ptr<Call::State>> calls;
    // Workers waiting for a call, those just made included.
    std::size_t idle = 0;
};

void StandingWorkers::Call::requestStop() {
    state_->stop.request_stop();
}

void StandingWorkers::Call::wait() {
    std::unique_lock guard(state_->lock);
    // The call itself waiting for its end would wait for good.
    if (state_->runner == std::this_thread::get_id())
        return;
    state_->done.wait(guard, [&] { return state_->finished; });
}

bool StandingWorkers::Call::isFinished() const {
    std::lock_guard guard(state_->lock);
    return state_->finished;
}

void StandingWorkers::serve(const std::stop_token &stop, const std::shared_ptr<Shared> &shared) {
    std::unique_lock lock(shared->lock);
    for (;;) {
        if (!shared->called.wait(lock, stop, [&] { return !shared->calls.empty(); }))
            return;
        std::shared_ptr<Call::State> call = std::move(shared->calls.front());
        shared->calls.pop_front();
        --shared->idle;
        lock.unlock();
        {
            std::lock_guard running(call->lock);
            call->runner = std::this_thread::get_id();
        }
        try {
            call->work(call->stop.get_token());
        } catch (...) {
            // A call keeps its own failure; the worker stays for the next.
        }
        // What the work held goes before it counts as finished, outside the lock.
        call->work = {};
        lock.lock();
        // Waiting again before the call is told finished, so that the call after counts on it.
        ++shared->idle;
        call->finish();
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
    std::deque<std::shared_ptr<Call::State>> dropped;
    {
        std::lock_guard lock(shared_->lock);
        dropped.swap(shared_->calls);
    }
    for (const auto &call : dropped) {
        call->work = {};
        call->finish();
    }
}

StandingWorkers::Call StandingWorkers::start(std::function<void(std::stop_token)> work) {
    auto call = std::make_shared<Call::State>();
    call->work = std::move(work);
    bool toMake = false;
    {
        std::lock_guard lock(shared_->lock);
        shared_->calls.push_back(call);
        // Counted as waiting from now on, so that a call of another thread meanwhile counts on
        // it too.
        if (shared_->calls.size() > shared_->idle) {
            toMake = true;
            ++shared_->idle;
        }
    }
    if (toMake) {
        std::lock_guard lock(workersLock_);
        workers_.push_back(StoppableWorker::start(
            [shared = shared_](std::stop_token stop) { serve(stop, shared); }));
    }
    shared_->called.notify_one();
    return Call(std::move(call));
}

void StandingWorkers::runAll(std::vector<std::function<void()>> calls) {
    std::vector<Call> started;
    started.reserve(calls.size());
    for (auto &call : calls)
        started.push_back(start([call = std::move(call)](std::stop_token) { call(); }));
    for (Call &call : started)
        call.wait();
}

} // namespace corvane::core
