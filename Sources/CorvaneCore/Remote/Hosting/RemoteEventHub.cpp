#include "CorvaneCore/Remote/Hosting/RemoteHostingEvent.h"

#include <vector>

namespace corvane::core {

Stream<RemoteHostingEvent> RemoteEventHub::subscribe() {
    auto [stream, continuation] = Stream<RemoteHostingEvent>::make();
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

void RemoteEventHub::post(const RemoteHostingEvent &event) {
    std::vector<StreamContinuation<RemoteHostingEvent>> receivers;
    {
        std::lock_guard guard(table_->lock);
        for (const auto &[key, continuation] : table_->continuations)
            receivers.push_back(continuation);
    }
    for (auto &receiver : receivers)
        receiver.yield(event);
}

} // namespace corvane::core
