/*
 * Hashes a query source over the same four fields its equality compares.
 */
#include "model/QuerySource.h"

#include "model/Hashing.h"

std::size_t
std::hash<corvane::QuerySource>::operator()(const corvane::QuerySource &source) const noexcept {
    return corvane::hashValues(source.key, source.provider, source.kind, source.url);
}
