#pragma once

#include <mutex>
#include <utility>

namespace corvane::core {

// One value read and written only under its own lock.
template <typename T> class LockedValue {
public:
    explicit LockedValue(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard guard(lock_);
        return value_;
    }

    void set(T value) {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }

    // Stores the new value and answers the old one, in one step.
    T exchange(T value) {
        std::lock_guard guard(lock_);
        return std::exchange(value_, std::move(value));
    }

    template <typename F> auto with(F &&body) {
        std::lock_guard guard(lock_);
        return body(value_);
    }

private:
    mutable std::mutex lock_;
    T value_;
};

} // namespace corvane::core
