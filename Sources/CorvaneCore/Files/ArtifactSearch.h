#pragma once

#include "model/PublishedArtifact.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Finds published pages by the words of their titles, in the order the hits were given (no
// ranking), every query word beginning a title word.
struct ArtifactSearch {
    ArtifactSearch() = delete;

    static constexpr std::size_t limit = 4;

    struct Candidate {
        ArtifactHit hit;
        std::vector<std::string> words;
    };

    static std::vector<Candidate> prepare(const std::vector<ArtifactHit> &hits);
    static std::vector<ArtifactHit>
    match(std::string_view query, const std::vector<Candidate> &candidates, std::size_t limit);
    static std::vector<ArtifactHit> match(std::string_view query,
                                          const std::vector<ArtifactHit> &hits, std::size_t limit);
};

} // namespace corvane::core
