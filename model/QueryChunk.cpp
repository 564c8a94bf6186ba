/*
 * Hashes a prompt over the values its equality compares, reading the search text through its
 * accessor so that a prompt without a separate one counts its preview text instead.
 */
#include "model/QueryChunk.h"

#include "model/Hashing.h"

std::size_t
std::hash<corvane::UserQuery>::operator()(const corvane::UserQuery &query) const noexcept {
    std::size_t seed = corvane::hashValues(query.sequence, query.previewText, query.searchText());
    corvane::hashCombine(seed, query.timestamp ? 1 : 0);
    if (query.timestamp)
        corvane::hashCombine(seed, query.timestamp->time_since_epoch().count());
    return seed;
}
