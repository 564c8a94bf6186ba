/*
 * Hands execution events to all current subscribers and can keep one execution's events back until
 * its release. `lock_` guards the maps of subscribers and held events. `delivery_` is taken before
 * it by `post` and `release` and kept through the yields, so one delivery ends before the next
 * begins and subscribers see the same order. Between `holdBack` and `release` or `discardHeld`,
 * that execution's posts pile up in its queue, while those of other executions pass.
 */
#include "CorvaneCore/Execution/ExecutionEvents.h"

#include <utility>

namespace corvane::core {

// --- Event ---

ExecutionID ExecutionEvent::executionID() const {
    if (const auto *execution = std::get_if<Execution>(&payload_))
        return execution->id();
    return std::get<Activity>(payload_).execution;
}

std::optional<Date> ExecutionEvent::at() const {
    if (const auto *activity = std::get_if<Activity>(&payload_))
        return activity->at;
    return std::nullopt;
}

// --- Event hub ---

Stream<ExecutionEvent> ExecutionEventHub::subscribe() {
    // A subscriber added while a delivery is under way misses that event, since the receivers were
    // copied before it joined.
    auto [stream, continuation] = Stream<ExecutionEvent>::make();
    std::uint64_t subscription = 0;
    {
        std::lock_guard guard(lock_);
        subscription = nextSubscription_++;
        continuations_.emplace(subscription, continuation);
    }
    // A subscriber that stops reading leaves the hub, if the hub is still there.
    continuation.onCancel([weak = weak_from_this(), subscription] {
        // The weak pointer keeps this callback from prolonging the hub's life. It can lock only if
        // a `shared_ptr` owns the hub.
        if (const auto hub = weak.lock()) {
            std::lock_guard guard(hub->lock_);
            hub->continuations_.erase(subscription);
        }
    });
    return std::move(stream);
}

std::vector<StreamContinuation<ExecutionEvent>> ExecutionEventHub::receiversLocked() const {
    std::vector<StreamContinuation<ExecutionEvent>> receivers;
    receivers.reserve(continuations_.size());
    for (const auto &[subscription, continuation] : continuations_)
        receivers.push_back(continuation);
    return receivers;
}

void ExecutionEventHub::post(const ExecutionEvent &event) {
    std::lock_guard delivering(delivery_);
    std::vector<StreamContinuation<ExecutionEvent>> receivers;
    {
        std::lock_guard guard(lock_);
        // Looked up under the same lock as the copy of the receivers, so an event is either queued
        // or delivered, not both.
        if (const auto held = held_.find(event.executionID()); held != held_.end()) {
            held->second.push_back(event);
            return;
        }
        receivers = receiversLocked();
    }
    // `lock_` is free by now, so a cancel, which needs it, is not blocked by the yields. A
    // subscriber that cancels after the copy is still yielded to.
    for (auto &continuation : receivers)
        continuation.yield(event);
}

void ExecutionEventHub::holdBack(const ExecutionID &execution) {
    std::lock_guard guard(lock_);
    // Holding an execution already held keeps its queue. Holds are not counted: one release ends
    // them.
    held_.try_emplace(execution);
}

void ExecutionEventHub::release(const ExecutionID &execution,
                                const std::optional<ExecutionEvent> &first) {
    // Kept to the end, so that a post arriving once the queue is erased waits and cannot overtake
    // the held events.
    std::lock_guard delivering(delivery_);
    std::vector<ExecutionEvent> events;
    std::vector<StreamContinuation<ExecutionEvent>> receivers;
    {
        std::lock_guard guard(lock_);
        // `first` goes ahead of what was held: with B and C queued, subscribers get `first`, B, C.
        // It is delivered even when nothing was held.
        if (first)
            events.push_back(*first);
        if (const auto held = held_.find(execution); held != held_.end()) {
            events.insert(events.end(), held->second.begin(), held->second.end());
            held_.erase(held);
        }
        receivers = receiversLocked();
    }
    for (const auto &event : events) {
        for (auto &continuation : receivers)
            continuation.yield(event);
    }
}

// The queued events are lost to subscribers; later posts for this execution go straight through.
void ExecutionEventHub::discardHeld(const ExecutionID &execution) {
    std::lock_guard guard(lock_);
    held_.erase(execution);
}

std::size_t ExecutionEventHub::subscriberCount() const {
    std::lock_guard guard(lock_);
    return continuations_.size();
}

} // namespace corvane::core
