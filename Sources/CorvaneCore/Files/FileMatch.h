#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Ranks a project's paths against what was typed into Open File: the query's characters must
// occur in order; a match inside the file name outranks one that needs the folders, and word
// starts, runs and an early start score higher, a wide spread lower. Works on case-folded UTF-8
// bytes.
struct FileMatch {
    FileMatch() = delete;

    // One path prepared once per listing, so that ranking never folds a path again.
    struct Candidate {
        explicit Candidate(std::string path);

        std::string path;
        std::vector<std::uint8_t> bytes;
        // Where the file name begins in `bytes`.
        std::size_t nameStart = 0;
    };

    struct Result {
        std::string path;
        std::int64_t score = 0;
        // Ascending offsets of the user-perceived characters holding matched bytes.
        std::vector<std::size_t> matched;

        bool operator==(const Result &) const = default;
    };

    struct Score {
        std::int64_t score = 0;
        std::vector<std::size_t> positions;
    };

    // Best first, at most `limit`; nothing when `stop` is requested during the scan.
    static std::vector<Result> rank(std::string_view query,
                                    const std::vector<Candidate> &candidates, std::size_t limit,
                                    std::stop_token stop = {});
    static std::vector<Result> rank(std::string_view query, const std::vector<std::string> &paths,
                                    std::size_t limit, std::stop_token stop = {});
    // `query` is folded, without blanks.
    static std::optional<Score> score(const std::vector<std::uint8_t> &query,
                                      const Candidate &candidate);
    static std::vector<std::uint8_t> fold(std::string_view bytes);
    // The query as ranking uses it: blanks left out, folded.
    static std::vector<std::uint8_t> prepared(std::string_view query);
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::FileMatch::Result> {
    std::size_t operator()(const corvane::core::FileMatch::Result &result) const noexcept;
};
