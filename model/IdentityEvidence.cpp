/*
 * Hashes evidence and bindings over the same fields their defaulted equality compares, so equal
 * values get equal hashes.
 */
#include "model/IdentityEvidence.h"

#include "model/Hashing.h"

std::size_t std::hash<corvane::IdentityEvidence>::operator()(
    const corvane::IdentityEvidence &evidence) const noexcept {
    std::size_t seed =
        corvane::hashValues(evidence.session(), evidence.confidence(), evidence.source());
    // The time enters as its raw tick count, so observations one tick apart feed different input.
    corvane::hashCombine(seed, evidence.observedAt().time_since_epoch().count());
    return seed;
}

std::size_t std::hash<corvane::ExecutionBinding>::operator()(
    const corvane::ExecutionBinding &binding) const noexcept {
    std::size_t seed =
        corvane::hashValues(binding.execution(), binding.session(), binding.confidence());
    corvane::hashCombine(seed, binding.since().time_since_epoch().count());
    return seed;
}
