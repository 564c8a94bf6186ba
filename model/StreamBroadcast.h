#pragma once

#include "model/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane {

// Hands each sent value to every current subscriber's stream. A subscriber that stops reading is
// removed; `keepNewest` bounds each subscriber's unread values (0: unbounded).
template <typename T> class StreamBroadcast {
public:
    explicit StreamBroadcast(std::size_t keepNewest = 0) : keepNewest_(keepNewest) {}

    // Registered before it returns: every value sent afterwards reaches the stream.
    Stream<T> subscribe() {
        auto [stream, continuation] = Stream<T>::make(keepNewest_);
        std::uint64_t key = 0;
        {
            std::lock_guard guard(table_->lock);
            key = table_->next++;
            table_->continuations.emplace(key, continuation);
        }
        continuation.onCancel([weak = std::weak_ptr<Table>(table_), key] {
            if (auto table = weak.lock()) {
                std::lock_guard guard(table->lock);
                table->continuations.erase(key);
            }
        });
        return std::move(stream);
    }

    void send(const T &value) {
        std::vector<StreamContinuation<T>> receivers;
        {
            std::lock_guard guard(table_->lock);
            for (const auto &[key, continuation] : table_->continuations)
                receivers.push_back(continuation);
        }
        // Yielded outside the lock: a receiver's cancel handler takes it.
        for (auto &receiver : receivers)
            receiver.yield(value);
    }

private:
    struct Table {
        std::mutex lock;
        std::uint64_t next = 0;
        std::map<std::uint64_t, StreamContinuation<T>> continuations;
    };
    std::size_t keepNewest_;
    // Shared with the subscriptions' cancel handlers, which may run after the broadcast is gone.
    std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

} // namespace corvane
