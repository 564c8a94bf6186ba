#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace corvane::ui {

using Duration = std::chrono::nanoseconds;

struct TaskGeneration;

// Whether the task that holds it should go on: its owner still lives and its slot has not
// begun another task or been cancelled since. Checked after every co_await.
class Token {
public:
    Token() = default; // a token that was never alive
    bool alive() const;

    // Calls `ended` once, on the main thread's turn, when the slot moves on (begin, cancel or
    // its destruction), so that a sleeping task wakes at once. Returns a handle for forget().
    std::uint64_t onEnd(std::function<void()> ended) const;
    void forget(std::uint64_t handle) const;

private:
    friend class TaskSlot;
    QPointer<QObject> owner_;
    bool hasOwner_ = false;
    std::shared_ptr<TaskGeneration> generation_;
    std::uint64_t mine_ = 0;
};

// The handle of one kind of task of an owner: beginning a task cancels the one before it.
class TaskSlot {
public:
    explicit TaskSlot(QObject *owner = nullptr);
    ~TaskSlot();
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;

    Token begin();
    void cancel();

private:
    QPointer<QObject> owner_;
    bool hasOwner_;
    std::shared_ptr<TaskGeneration> generation_;
};

// The pool that runs core calls which may block, apart from Qt's global pool so that slow I/O
// cannot starve anything else.
class Background {
public:
    // What offMain() throws once the pool is closed.
    struct Closed : std::runtime_error {
        Closed() : std::runtime_error("the application is quitting") {}
    };

    explicit Background(int maxThreads = 4);
    ~Background();
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    QThreadPool &pool() { return *pool_; }
    // Refuses new work from now on: at a quit, once what the work would act on is gone, a task
    // that still asks for some fails at once with `Closed` instead of reaching it. Work already
    // started runs to its end and hands its answer back. Main thread.
    void close() { closed_ = true; }
    bool isClosed() const { return closed_; }
    // Waits for the work on the pool, queued or under way, to end: at a quit, before what that
    // work uses goes. It must be told to stop first; a job that waits for the main thread would
    // wait for ever. Main thread.
    void waitForRunning();

private:
    std::unique_ptr<QThreadPool> pool_;
    bool closed_ = false;
};

namespace detail {
// Runs `job` on the pool and resumes the awaiting coroutine on the main thread afterwards.
QCoro::Task<> onPool(Background &background, std::function<void()> job);
} // namespace detail

// Runs `f` on the background pool; its result, or the exception it threw, arrives back on the
// main thread.
template <class F> QCoro::Task<std::invoke_result_t<F>> offMain(Background &background, F f) {
    using R = std::invoke_result_t<F>;
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
        auto job = [&f, &error] {
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        };
        co_await detail::onPool(background, job);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        auto job = [&f, &error, &result] {
            try {
                result.emplace(f());
            } catch (...) {
                error = std::current_exception();
            }
        };
        co_await detail::onPool(background, job);
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

// Waits on the main thread. Answers true when the time passed with the token still alive,
// false when the token was cancelled or its owner went away (it then wakes at once).
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual QCoro::Task<bool> sleep(Duration duration, const Token &token) = 0;
};

// The application's sleeper, on Qt timers.
class TimerSleeper final : public Sleeper {
public:
    QCoro::Task<bool> sleep(Duration duration, const Token &token) override;
};

// Lets a task run on by itself; an exception that escapes it is logged with `what`.
void detach(QCoro::Task<> &&task, std::string_view what);

namespace detail {
template <class T> QCoro::Task<> ignoringResult(QCoro::Task<T> task) {
    co_await std::move(task);
}
} // namespace detail

// The same for a task whose result nobody waits for.
template <class T> void detach(QCoro::Task<T> &&task, std::string_view what) {
    detach(detail::ignoringResult(std::move(task)), what);
}

} // namespace corvane::ui
