#include "CorvaneCore/Remote/Hosting/HostingTick.h"

namespace corvane::core {

Stream<HostingTick> HostingTickCast::stream() {
    auto [stream, continuation] = Stream<HostingTick>::make(kept);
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

void HostingTickCast::send(const HostingTick &tick) {
    std::vector<StreamContinuation<HostingTick>> receivers;
    {
        std::lock_guard guard(table_->lock);
        for (const auto &[key, continuation] : table_->continuations)
            receivers.push_back(continuation);
    }
    for (auto &receiver : receivers)
        receiver.yield(tick);
}

std::size_t HostingTickCast::subscriberCount() const {
    std::lock_guard guard(table_->lock);
    return table_->continuations.size();
}

} // namespace corvane::core
