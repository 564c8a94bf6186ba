/*
 * Keeps the providers of this computer and of other machines in registration order, and streams
 * each later addition and removal to subscribers. One lock guards the entries, their order and the
 * subscribers, and changes are broadcast while it is held. Readers get copies, which may go stale;
 * the generation in an entry lets isCurrent() tell whether it is still the registered one.
 */
#include "CorvaneCore/ProviderRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace corvane::core {

struct ProviderRegistry::State {
    mutable std::mutex lock;
    // Holds the same instances as `order`, each once; whoever changes one must change the other
    // under the same lock.
    std::unordered_map<ProviderInstance, Entry> entries;
    std::vector<ProviderInstance> order;
    // Goes up with each registration and is not reused, so a re-registered instance differs from
    // its former self.
    std::uint64_t nextGeneration = 1;
    std::uint64_t nextSubscription = 1;
    std::map<std::uint64_t, StreamContinuation<Change>> subscribers;

    // Yielding only appends to a subscriber's buffer and never calls back into the registry, so
    // it is done under the lock: that keeps every subscriber's changes in the order they were
    // made, also when several threads change the registry at once.
    void broadcastLocked(const Change &change) {
        for (auto &[id, continuation] : subscribers)
            continuation.yield(change);
    }

    // The caller holds the lock. An unknown instance changes nothing and is not announced.
    void removeLocked(const ProviderInstance &instance) {
        if (entries.erase(instance) == 0)
            return;
        std::erase(order, instance);
        broadcastLocked(Change::removed(instance));
    }
};

ProviderRegistry::Change ProviderRegistry::Change::added(Entry entry) {
    Change change;
    change.kind = Kind::added;
    // Copied before the entry is moved from on the next line.
    change.instance = entry.instance;
    change.entry = std::move(entry);
    return change;
}

ProviderRegistry::Change ProviderRegistry::Change::removed(ProviderInstance instance) {
    Change change;
    change.kind = Kind::removed;
    change.instance = std::move(instance);
    return change;
}

ProviderRegistry::ProviderRegistry(const std::vector<std::shared_ptr<SessionProvider>> &local,
                                   MachinePorts ports)
    : state_(std::make_shared<State>()) {
    for (const auto &provider : local) {
        ProviderInstance instance = ProviderInstance::local(provider->id());
        // A repeated provider id keeps its first place but the last provider wins. For ids a, b, a
        // the order is a, b, and a's entry is the third provider with generation 3. Nothing is
        // broadcast, as nobody can have subscribed yet.
        if (!state_->entries.contains(instance))
            state_->order.push_back(instance);
        state_->entries.insert_or_assign(
            instance, Entry{instance, provider, ports, state_->nextGeneration++});
    }
}

ProviderRegistry::~ProviderRegistry() = default;

std::vector<ProviderRegistry::Entry> ProviderRegistry::all() const {
    std::lock_guard guard(state_->lock);
    std::vector<Entry> result;
    result.reserve(state_->order.size());
    for (const auto &instance : state_->order) {
        auto found = state_->entries.find(instance);
        if (found != state_->entries.end())
            result.push_back(found->second);
    }
    return result;
}

// Filters a copy, so the registry's order is kept and the lock is already free.
std::vector<ProviderRegistry::Entry> ProviderRegistry::local() const {
    std::vector<Entry> result = all();
    std::erase_if(result, [](const Entry &entry) { return !entry.instance.isLocal(); });
    return result;
}

std::optional<ProviderRegistry::Entry>
ProviderRegistry::entry(const ProviderInstance &instance) const {
    std::lock_guard guard(state_->lock);
    auto found = state_->entries.find(instance);
    if (found == state_->entries.end())
        return std::nullopt;
    return found->second;
}

std::shared_ptr<SessionProvider>
ProviderRegistry::provider(const ProviderInstance &instance) const {
    std::lock_guard guard(state_->lock);
    auto found = state_->entries.find(instance);
    return found == state_->entries.end() ? nullptr : found->second.provider;
}

// An entry taken with generation 4 stops being current when its instance is removed, and stays so
// if the instance returns as generation 5. The answer holds for the moment of the call.
bool ProviderRegistry::isCurrent(const Entry &entry) const {
    std::lock_guard guard(state_->lock);
    auto found = state_->entries.find(entry.instance);
    return found != state_->entries.end() && found->second.generation == entry.generation;
}

std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>>
ProviderRegistry::processInspectors() const {
    std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>> result;
    // Several providers can share a machine; the first in registry order supplies the inspector
    // and later ones are ignored.
    for (const auto &entry : all())
        result.try_emplace(entry.instance.machine, entry.ports.processInspector);
    return result;
}

std::optional<ProviderRegistry::MachinePorts>
ProviderRegistry::ports(const MachineID &machine) const {
    for (const auto &entry : all()) {
        // An entry without a machine does not equal any MachineID, so it is passed over.
        if (entry.instance.machine == machine)
            return entry.ports;
    }
    return std::nullopt;
}

void ProviderRegistry::add(const ProviderInstance &instance,
                           std::shared_ptr<SessionProvider> provider, MachinePorts ports) {
    // Checked before anything is touched, so a refused call leaves the registry as it was.
    if (!provider || provider->id() != instance.provider)
        throw std::invalid_argument("a provider was registered for an instance of another kind");
    std::lock_guard guard(state_->lock);
    // Subscribers see a replacement as a removal followed by an addition, and the instance moves
    // to the end of the order. Both happen under one lock, so no reader finds it missing in
    // between.
    state_->removeLocked(instance);
    Entry entry{instance, std::move(provider), std::move(ports), state_->nextGeneration++};
    // Stored as a copy, because the entry itself is moved into the announcement below.
    state_->entries.insert_or_assign(instance, entry);
    state_->order.push_back(instance);
    state_->broadcastLocked(Change::added(std::move(entry)));
}

void ProviderRegistry::remove(const ProviderInstance &instance) {
    std::lock_guard guard(state_->lock);
    state_->removeLocked(instance);
}

void ProviderRegistry::removeMachine(const MachineID &machine) {
    std::lock_guard guard(state_->lock);
    // removeLocked() erases from `order`, which would invalidate a loop running over it directly.
    // The lock is held throughout, so readers see the machine's providers either all present or
    // all gone.
    const std::vector<ProviderInstance> snapshot = state_->order;
    for (const auto &instance : snapshot) {
        if (instance.machine == machine)
            state_->removeLocked(instance);
    }
}

// Delivers only changes made after the call, not the entries already there. A consumer that wants
// both should subscribe first and then read all(); the other way round, a change in between would
// be missed.
Stream<ProviderRegistry::Change> ProviderRegistry::changes() {
    auto [stream, continuation] = Stream<Change>::make();
    std::uint64_t id;
    {
        std::lock_guard guard(state_->lock);
        id = state_->nextSubscription++;
        state_->subscribers.emplace(id, continuation);
    }
    // The consumer may outlive the registry; then there is nothing left to unsubscribe from.
    std::weak_ptr<State> weak = state_;
    continuation.onCancel([weak, id] {
        if (auto state = weak.lock()) {
            std::lock_guard guard(state->lock);
            state->subscribers.erase(id);
        }
    });
    return std::move(stream);
}

} // namespace corvane::core
