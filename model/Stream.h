#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace corvane {

template <typename T> class Stream;

namespace detail {

template <typename T> struct StreamState {
    std::mutex lock;
    std::condition_variable_any ready;
    std::deque<T> buffer;
    bool finished = false;
    bool cancelled = false;
    // When not 0, only this many of the newest unread elements are kept.
    std::size_t keepNewest = 0;
    std::function<void()> onCancel;
};

} // namespace detail

// The producing end of a stream: it may be copied and used from any thread.
template <typename T> class StreamContinuation {
public:
    // Buffers the element for the consumer, without bound. False once the consumer has
    // stopped reading or the stream was finished; the element is then dropped.
    bool yield(T value) {
        {
            std::lock_guard guard(state_->lock);
            if (state_->cancelled || state_->finished)
                return false;
            state_->buffer.push_back(std::move(value));
            if (state_->keepNewest != 0 && state_->buffer.size() > state_->keepNewest)
                state_->buffer.pop_front();
        }
        state_->ready.notify_all();
        return true;
    }

    // Ends the stream after the elements already buffered.
    void finish() {
        {
            std::lock_guard guard(state_->lock);
            state_->finished = true;
        }
        state_->ready.notify_all();
    }

    bool isCancelled() const {
        std::lock_guard guard(state_->lock);
        return state_->cancelled;
    }

    // Runs once when the consumer stops reading, on the consumer's thread; at once when it
    // already has. This is how a producer learns to stop its own work.
    void onCancel(std::function<void()> action) {
        {
            std::lock_guard guard(state_->lock);
            if (!state_->cancelled) {
                state_->onCancel = std::move(action);
                return;
            }
        }
        if (action)
            action();
    }

private:
    friend class Stream<T>;
    explicit StreamContinuation(std::shared_ptr<detail::StreamState<T>> state)
        : state_(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> state_;
};

// The consuming end of a stream of elements, read by one consumer. Dropping it stops the
// stream: the producer is told, and a task that feeds it is stopped and joined.
template <typename T> class Stream {
public:
    // A stream and the continuation that feeds it.
    // `keepNewest` not 0: a consumer that falls behind finds only that many newest elements.
    static std::pair<Stream, StreamContinuation<T>> make(std::size_t keepNewest = 0) {
        auto state = std::make_shared<detail::StreamState<T>>();
        state->keepNewest = keepNewest;
        return {Stream(state), StreamContinuation<T>(state)};
    }

    Stream(Stream &&) noexcept = default;
    Stream &operator=(Stream &&other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
            task_ = std::move(other.task_);
        }
        return *this;
    }
    ~Stream() { cancel(); }

    // The next element, waiting for it; absent once the stream has finished and its buffer is
    // drained, or when `stop` is requested first.
    std::optional<T> next(std::stop_token stop = {}) {
        std::unique_lock guard(state_->lock);
        state_->ready.wait(guard, stop,
                           [this] { return !state_->buffer.empty() || state_->finished; });
        if (state_->buffer.empty())
            return std::nullopt;
        T value = std::move(state_->buffer.front());
        state_->buffer.pop_front();
        return value;
    }

    // Hands over the task that feeds this stream, to be stopped and joined when the consumer
    // stops reading.
    void adopt(std::jthread task) { task_ = std::move(task); }

private:
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    void cancel() {
        if (state_) {
            std::function<void()> action;
            {
                std::lock_guard guard(state_->lock);
                if (!state_->cancelled) {
                    state_->cancelled = true;
                    action = std::move(state_->onCancel);
                }
            }
            state_->ready.notify_all();
            if (action)
                action();
        }
        // Assigning an empty thread requests stop on the old one and joins it.
        task_ = std::jthread();
        state_.reset();
    }

    std::shared_ptr<detail::StreamState<T>> state_;
    std::jthread task_;
};

} // namespace corvane
