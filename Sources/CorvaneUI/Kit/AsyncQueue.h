#pragma once

#include "CorvaneUI/Kit/Park.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::ui {

// A queue read by one main-thread coroutine at a time and fed from any thread: core streams
// post their events here instead of parking a pool thread in a blocking read. Every push and
// the close arrive on the main thread in the order they were made from one thread.
template <class T> class AsyncQueue {
public:
    AsyncQueue() : state_(std::make_shared<State>()) {}

    void push(T value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = state_, value = std::move(value)]() mutable {
                if (state->closed)
                    return;
                state->items.push_back(std::move(value));
                state->wakeReader();
            },
            Qt::QueuedConnection);
    }

    // After the items already pushed, next() answers nothing.
    void close() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = state_] {
                state->closed = true;
                state->wakeReader();
            },
            Qt::QueuedConnection);
    }

    // The next item, or nothing once the queue is closed and empty.
    QCoro::Task<std::optional<T>> next() {
        auto state = state_;
        while (state->items.empty() && !state->closed) {
            state->reader = Park();
            co_await *state->reader;
        }
        if (state->items.empty())
            co_return std::nullopt;
        T value = std::move(state->items.front());
        state->items.pop_front();
        co_return value;
    }

private:
    struct State {
        std::deque<T> items;
        bool closed = false;
        std::optional<Park> reader;

        void wakeReader() {
            if (reader)
                std::exchange(reader, std::nullopt)->wake();
        }
    };

    std::shared_ptr<State> state_;
};

} // namespace corvane::ui
