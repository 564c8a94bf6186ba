/*
 * Compares and hashes search hits. Both treat canonically equivalent snippets as one text, so a
 * snippet with a composed é and one with a decomposed é match and add the same value to the hash.
 */
#include "model/SearchHit.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane {

bool SearchHit::operator==(const SearchHit &other) const {
    // Settled first, so the dereferences below run with both snippets present; two absent ones
    // match.
    if (snippet.has_value() != other.snippet.has_value())
        return false;
    if (snippet && !unicode::canonicallyEqual(*snippet, *other.snippet))
        return false;
    // `==` on doubles already counts 0 and -0 as equal.
    return summary == other.summary && match == other.match && highlights == other.highlights &&
           rank == other.rank;
}

} // namespace corvane

std::size_t
std::hash<corvane::SearchHit>::operator()(const corvane::SearchHit &hit) const noexcept {
    using corvane::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, hit.summary);
    hashCombine(seed, hit.match);
    hashCombine(seed, hit.snippet.has_value() ? 1 : 0);
    if (hit.snippet)
        hashCombine(seed, corvane::unicode::canonicalHash(*hit.snippet));
    // The count goes in ahead of the offsets, so lists of different lengths feed different
    // sequences.
    hashCombine(seed, hit.highlights.size());
    for (const auto &range : hit.highlights) {
        hashCombine(seed, range.lower);
        hashCombine(seed, range.upper);
    }
    // -0 hashes as 0, since the two are equal.
    hashCombine(seed, hit.rank == 0 ? 0.0 : hit.rank);
    return seed;
}
