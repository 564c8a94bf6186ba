#pragma once

#include <coroutine>
#include <memory>

namespace corvane::ui {

// A main-thread coroutine parked until someone wakes it. Waking posts the resumption as a
// queued call (never resumes inside the waker's stack) and works from any thread; only the
// first wake counts, and a wake that comes before the coroutine parks lets it pass at once.
class Park {
public:
    Park();

    void wake() const;

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<struct ParkState> state) : state_(std::move(state)) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<struct ParkState> state_;
    };

    Awaiter operator co_await() const { return Awaiter(state_); }

private:
    std::shared_ptr<struct ParkState> state_;
};

} // namespace corvane::ui
