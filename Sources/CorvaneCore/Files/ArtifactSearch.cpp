/*
 * Filters published pages by title, leaving both the splitting of the query and the matching rule
 * to FolderSearch. Preparing splits the titles once, so a caller that searches repeatedly can keep
 * the candidates; the overload taking plain hits prepares them anew on each call.
 */
#include "CorvaneCore/Files/ArtifactSearch.h"

#include "CorvaneCore/Files/FolderSearch.h"
#include "model/SearchText.h"

namespace corvane::core {

std::vector<ArtifactSearch::Candidate>
ArtifactSearch::prepare(const std::vector<ArtifactHit> &hits) {
    std::vector<Candidate> candidates;
    candidates.reserve(hits.size());
    for (const ArtifactHit &hit : hits)
        candidates.push_back({hit, SearchText::words(hit.artifact.title)});
    return candidates;
}

std::vector<ArtifactHit> ArtifactSearch::match(std::string_view query,
                                               const std::vector<Candidate> &candidates,
                                               std::size_t limit) {
    // A query that yields no words finds nothing, rather than everything.
    auto words = FolderSearch::searchWords(query);
    if (!words)
        return {};
    std::vector<ArtifactHit> hits;
    for (const Candidate &candidate : candidates) {
        // Tested before matching, so a limit of 0 gives no hits.
        if (hits.size() >= limit)
            break;
        if (FolderSearch::everyWordBegins(*words, candidate.words))
            hits.push_back(candidate.hit);
    }
    return hits;
}

std::vector<ArtifactHit> ArtifactSearch::match(std::string_view query,
                                               const std::vector<ArtifactHit> &hits,
                                               std::size_t limit) {
    return match(query, prepare(hits), limit);
}

} // namespace corvane::core
