/*
 * Hashes watcher changes and events to match their equality; an event's batch feeds in through the
 * hash of each change it holds.
 */
#include "model/FileChange.h"

#include "model/Hashing.h"

std::size_t
std::hash<corvane::FileChange>::operator()(const corvane::FileChange &change) const noexcept {
    return corvane::hashValues(std::filesystem::hash_value(change.path),
                               change.observedAt.time_since_epoch().count(), change.flags);
}

std::size_t std::hash<corvane::FileWatchEvent>::operator()(
    const corvane::FileWatchEvent &event) const noexcept {
    using Event = corvane::FileWatchEvent;
    std::size_t seed = 0;
    corvane::hashCombine(seed, event.value.index());
    if (const auto *batch = std::get_if<Event::Changes>(&event.value)) {
        corvane::hashCombine(seed, batch->changes.size());
        for (const auto &change : batch->changes)
            corvane::hashCombine(seed, change);
    } else {
        // With two alternatives, whatever is not a batch is StartFailed. A third alternative would
        // make std::get throw here, and a throw out of a noexcept function ends the program.
        corvane::hashCombine(seed, std::get<Event::StartFailed>(event.value).reason);
    }
    return seed;
}
