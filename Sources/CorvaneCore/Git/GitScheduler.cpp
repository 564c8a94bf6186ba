/*
 * Runs timed work one piece at a time on a single timer thread, and blocking work on a thread for
 * each piece. The timer loop takes the earliest entry of a map sorted by due time, or sleeps on
 * the clock until it is due. One lock guards the timers, the workers and the sleep's stop source,
 * and work runs without it, so it may set or cancel timers itself.
 */
#include "CorvaneCore/Git/GitScheduler.h"

namespace corvane::core {

GitScheduler::GitScheduler(Clock &clock) : clock_(clock) {
    timerThread_ = std::jthread([this](std::stop_token stop) { timerLoop(stop); });
}

GitScheduler::~GitScheduler() {
    stop();
}

GitScheduler::TimerId GitScheduler::at(Date due, std::function<void()> work) {
    TimerId id;
    {
        std::lock_guard guard(lock_);
        id = nextTimer_++;
        // After a stop the caller still gets a fresh id, but it names no timer and cancelling it
        // does nothing.
        if (stopped_)
            return id;
        timers_.emplace(due, std::pair(id, std::move(work)));
        // The loop may be asleep until a later deadline; let it look again.
        interruptSleep_.request_stop();
    }
    changed_.notify_all();
    return id;
}

void GitScheduler::cancel(TimerId timer) {
    std::lock_guard guard(lock_);
    for (auto entry = timers_.begin(); entry != timers_.end(); ++entry) {
        if (entry->second.first == timer) {
            timers_.erase(entry);
            return;
        }
    }
}

void GitScheduler::spawn(std::function<void(std::stop_token)> work) {
    std::lock_guard guard(lock_);
    if (stopped_)
        return;
    reapFinishedLocked();
    workers_.push_back(StoppableWorker::start(std::move(work)));
}

void GitScheduler::reapFinishedLocked() {
    // Joining a finished thread returns at once, so this never waits under the lock.
    workers_.remove_if([](const StoppableWorker &worker) { return worker.isFinished(); });
}

void GitScheduler::stop() {
    std::list<StoppableWorker> workers;
    {
        std::lock_guard guard(lock_);
        if (stopped_)
            return;
        stopped_ = true;
        timers_.clear();
        interruptSleep_.request_stop();
        // The workers are moved out so that they are joined without the lock; one that is just
        // setting a timer could otherwise never finish.
        workers.swap(workers_);
    }
    changed_.notify_all();
    timerThread_.request_stop();
    if (timerThread_.joinable() && timerThread_.get_id() != std::this_thread::get_id())
        timerThread_.join();
    // Each is waited for, but for one stopping the scheduler from its own work.
    for (StoppableWorker &worker : workers)
        worker.requestStop();
    workers.clear();
}

void GitScheduler::timerLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::unique_lock guard(lock_);
        if (timers_.empty()) {
            changed_.wait(guard, stop, [this] { return !timers_.empty() || stopped_; });
            continue;
        }
        auto earliest = timers_.begin();
        const Date now = clock_.now();
        if (earliest->first <= now) {
            // The entry leaves the map before its work runs, so a cancel from then on finds
            // nothing to remove.
            std::function<void()> work = std::move(earliest->second.second);
            timers_.erase(earliest);
            guard.unlock();
            work();
            continue;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::nanoseconds>(earliest->first - now);
        // A stop source cannot be reset, so each sleep needs a new one. It is stored under the
        // lock, before the sleep begins, so a timer added in between stops this very source and
        // the sleep ends early.
        interruptSleep_ = std::stop_source();
        std::stop_source interrupt = interruptSleep_;
        guard.unlock();
        std::stop_callback onStop(stop, [interrupt]() mutable { interrupt.request_stop(); });
        clock_.sleep(wait, interrupt.get_token());
    }
}

} // namespace corvane::core
