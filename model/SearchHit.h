#pragma once

#include "model/RawValueEnum.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One result of the session search: the row that matched, which of its texts matched, an
// excerpt with the matched stretches and a score (higher is better).
struct SearchHit {
    enum class Match { name, projectName, projectPath, branch, queryText };

    // A half-open stretch of the snippet in UTF-8 byte offsets, the unit both the search that
    // cuts the excerpt and the views that mark it work in.
    struct Range {
        std::size_t lower = 0;
        std::size_t upper = 0;

        bool operator==(const Range &) const = default;
    };

    SessionSummary summary;
    Match match{};
    // Only a hit inside a prompt's text carries an excerpt.
    std::optional<std::string> snippet{};
    // In the producer's order; empty without a snippet.
    std::vector<Range> highlights{};
    double rank{};

    const SessionKey &id() const { return summary.key(); }

    bool operator==(const SearchHit &other) const;
};

template <> struct RawValues<SearchHit::Match> {
    using Match = SearchHit::Match;
    static constexpr std::string_view typeName = "Match";
    static constexpr std::array table{
        std::pair{Match::name, "name"},
        std::pair{Match::projectName, "projectName"},
        std::pair{Match::projectPath, "projectPath"},
        std::pair{Match::branch, "branch"},
        std::pair{Match::queryText, "queryText"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::SearchHit> {
    std::size_t operator()(const corvane::SearchHit &hit) const noexcept;
};
