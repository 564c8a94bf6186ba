/*
 * Hashes session filters and their machine scopes by folding the same eleven fields that the
 * defaulted equality compares into one seed, in a fixed order.
 */
#include "model/SessionFilter.h"

#include "model/Hashing.h"

std::size_t
std::hash<corvane::MachineScope>::operator()(const corvane::MachineScope &scope) const noexcept {
    return corvane::hashValues(scope.machine());
}

std::size_t
std::hash<corvane::SessionFilter>::operator()(const corvane::SessionFilter &filter) const noexcept {
    using corvane::hashCombine;
    std::size_t seed = 0;
    // A set iterates in one order whatever order its members were added in.
    hashCombine(seed, filter.providers.size());
    for (auto provider : filter.providers)
        hashCombine(seed, provider);
    hashCombine(seed, filter.project);
    // Absence has two levels here: no scope lists every computer, while a scope holding no machine
    // means this one.
    hashCombine(seed, filter.machine);
    hashCombine(seed, filter.includeUnlisted);
    hashCombine(seed, filter.userProjectMembers);
    hashCombine(seed, filter.showArchived);
    hashCombine(seed, filter.archivedOnly);
    hashCombine(seed, filter.pinnedOnly);
    hashCombine(seed, filter.sort);
    hashCombine(seed, filter.pinnedFirst);
    hashCombine(seed, filter.limit);
    return seed;
}
