/*
 * Suspends a coroutine and resumes it from the main event loop, with one ParkState shared by the
 * copies of a Park and its awaiters.
 */
#include "CorvaneUI/Kit/Park.h"

#include <QCoreApplication>

#include <atomic>
#include <utility>

namespace corvane::ui {

struct ParkState {
    std::coroutine_handle<> handle; // main thread only
    std::atomic<bool> wakeRequested = false;
    bool resumed = false; // main thread only
};

Park::Park() : state_(std::make_shared<ParkState>()) {}

void Park::wake() const {
    if (state_->wakeRequested.exchange(true) || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = state_] {
            // Set even when no handle is stored yet, so that a later co_await finds await_ready
            // true and does not suspend.
            state->resumed = true;
            if (auto handle = std::exchange(state->handle, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

bool Park::Awaiter::await_ready() const noexcept {
    return state_->resumed;
}

void Park::Awaiter::await_suspend(std::coroutine_handle<> handle) noexcept {
    state_->handle = handle;
}

} // namespace corvane::ui
