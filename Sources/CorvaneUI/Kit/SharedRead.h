#pragma once

#include "CorvaneUI/Kit/Park.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::ui {

// The end of one main-thread task that several others may wait for: a task can be awaited
// only once, so those who need to know when it finished wait here instead.
class TaskRun {
public:
    // Main thread only. Wakes every waiter through a queued call.
    void finish() {
        finished_ = true;
        for (const Park &park : std::exchange(waiters_, {}))
            park.wake();
    }

    static QCoro::Task<> finishedOf(std::shared_ptr<TaskRun> run) {
        if (run->finished_)
            co_return;
        Park park;
        run->waiters_.push_back(park);
        co_await park;
    }

    // Finishes the run when the task that holds it leaves, however it leaves.
    class Finisher {
    public:
        explicit Finisher(std::shared_ptr<TaskRun> run) : run_(std::move(run)) {}
        ~Finisher() {
            if (run_)
                run_->finish();
        }
        Finisher(const Finisher &) = delete;
        Finisher &operator=(const Finisher &) = delete;

    private:
        std::shared_ptr<TaskRun> run_;
    };

private:
    bool finished_ = false;
    std::vector<Park> waiters_;
};

// A read made once and awaited by any number of main-thread tasks. Its value is absent when
// the read failed.
template <class T> class SharedRead {
public:
    void settle(std::optional<T> value) {
        value_ = std::move(value);
        done_ = true;
        run_.finish();
    }

    // The read's value once it is done (absent: it failed).
    static QCoro::Task<std::optional<T>> valueOf(std::shared_ptr<SharedRead> read) {
        if (!read->done_) {
            std::shared_ptr<TaskRun> run(read, &read->run_);
            co_await TaskRun::finishedOf(std::move(run));
        }
        // A copy of its own: QCoro's return_value(U &&) moves from whatever lvalue co_return is
        // handed, so the member returned directly would be emptied for the next reader.
        std::optional<T> value = read->value_;
        co_return value;
    }

private:
    bool done_ = false;
    std::optional<T> value_;
    TaskRun run_;
};

} // namespace corvane::ui
