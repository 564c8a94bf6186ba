#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace corvane::core {

// One piece of work on a thread of its own, handed a stop token: the core's one thread wrapper.
// - `requestStop` asks the work to stop; the work sees it on its token, and `waitFor` on that
//   token returns at once.
// - `join` waits for the thread, except on the thread itself (work that let go of its own
//   worker), where the thread is let go and ends by itself right after.
// - `leaveBehind` lets the thread go unwaited: for work that may hang on a stuck volume, which
//   must hold only what it owns.
// - `stopWithin` asks the work to stop and joins it if it finishes within a budget, else lets it
//   go as `leaveBehind` does: for an owner that must not hang on work stuck in a call it does
//   not control.
// - The destructor, and assigning another worker, ask the work to stop and join as above.
class StoppableWorker {
public:
    StoppableWorker() = default;
    StoppableWorker(StoppableWorker &&other) noexcept = default;
    StoppableWorker &operator=(StoppableWorker &&other) noexcept {
        if (this != &other) {
            stopAndJoin();
            thread_ = std::move(other.thread_);
            finished_ = std::move(other.finished_);
        }
        return *this;
    }
    ~StoppableWorker() { stopAndJoin(); }

    // `work(std::stop_token)` on a new thread. What the work holds is released before the
    // worker counts as finished.
    template <typename Work> static StoppableWorker start(Work work) {
        StoppableWorker worker;
        worker.finished_ = std::make_shared<Finish>();
        worker.thread_ = std::jthread(
            [work = std::move(work), finished = worker.finished_](std::stop_token stop) mutable {
                {
                    Work running = std::move(work);
                    running(stop);
                }
                finished->set();
            });
        return worker;
    }

    void requestStop() { thread_.request_stop(); }
    bool isRunning() const { return thread_.joinable(); }
    bool isFinished() const { return !finished_ || finished_->done.load(); }
    bool runsHere() const { return thread_.get_id() == std::this_thread::get_id(); }

    void join() {
        if (!thread_.joinable())
            return;
        if (runsHere())
            thread_.detach();
        else
            thread_.join();
    }
    void leaveBehind() {
        if (thread_.joinable())
            thread_.detach();
    }
    // True when the work finished within `budget` and was joined; false when it was let go.
    bool stopWithin(std::chrono::nanoseconds budget) {
        requestStop();
        if (!thread_.joinable())
            return true;
        if (runsHere() || !finished_->waitFor(budget)) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

private:
    // Set by the thread once its work and what the work held are gone.
    struct Finish {
        std::atomic<bool> done{false};
        std::mutex lock;
        std::condition_variable changed;
        void set() {
            {
                std::lock_guard guard(lock);
                done.store(true);
            }
            changed.notify_all();
        }
        bool waitFor(std::chrono::nanoseconds budget) {
            std::unique_lock guard(lock);
            return changed.wait_for(guard, budget, [this] { return done.load(); });
        }
    };

    void stopAndJoin() {
        thread_.request_stop();
        join();
    }

    std::jthread thread_;
    std::shared_ptr<Finish> finished_;
};

// What one piece of work on a worker of its own answers, for a caller that goes on meanwhile and
// then waits for it: `get` (once) waits and returns what the work returned, or throws what it
// threw. Dropped unasked, it asks the work to stop and waits for it.
template <typename T> class WorkerAnswer {
public:
    // `work()` or `work(std::stop_token)` on a new thread.
    template <typename Work> static WorkerAnswer start(Work work) {
        WorkerAnswer answer;
        std::promise<T> promise;
        answer.future_ = promise.get_future();
        answer.worker_ = StoppableWorker::start(
            [work = std::move(work), promise = std::move(promise)](std::stop_token stop) mutable {
                try {
                    if constexpr (std::is_invocable_v<Work &, std::stop_token>)
                        promise.set_value(work(stop));
                    else
                        promise.set_value(work());
                } catch (...) {
                    promise.set_exception(std::current_exception());
                }
            });
        return answer;
    }

    T get() {
        T value = future_.get();
        worker_.join();
        return value;
    }

private:
    StoppableWorker worker_;
    std::future<T> future_;
};

// Waits for `duration` to pass, or less when a stop is requested on `stop`. True when the whole
// duration passed; false, at once, once a stop is requested.
bool waitFor(std::stop_token stop, std::chrono::nanoseconds duration);

} // namespace corvane::core
