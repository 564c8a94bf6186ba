/*
 * Turns a typed query and a list of paths into ranked results. The query is folded without its
 * blanks, score places and values it in one candidate at a time, and rank sorts the hits and
 * converts byte positions to character offsets for the returned ones only. Folding keeps each byte
 * at its index, and the rest relies on that: nameStart and the match positions hold for the path
 * as well as for its folded bytes.
 */
#include "CorvaneCore/Files/FileMatch.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Candidates scored between two looks at the stop token: it is read at index 0, 4096, 8192 and so
// on.
constexpr std::size_t cancellationStride = 4096;
constexpr std::size_t wordStartLookAhead = 8;

bool isSeparator(std::uint8_t byte) {
    return byte == ' ' || byte == '-' || byte == '.' || byte == '/' || byte == '_';
}

// Sees folded bytes, so a capital inside a name, as in "fileMatch", starts no word. The byte after
// a "/" does.
bool isWordStart(const ByteList &bytes, std::size_t position) {
    return position == 0 || isSeparator(bytes[position - 1]);
}

// Takes the earliest occurrence of each byte after the previous one, which finds a placement
// whenever there is one.
std::optional<std::vector<std::size_t>> placeGreedily(const ByteList &query,
                                                      const ByteList &haystack, std::size_t start) {
    std::vector<std::size_t> positions;
    std::size_t p = start;
    for (std::uint8_t c : query) {
        auto found = std::find(haystack.begin() + static_cast<long>(p), haystack.end(), c);
        if (found == haystack.end())
            return std::nullopt;
        std::size_t f = static_cast<std::size_t>(found - haystack.begin());
        positions.push_back(f);
        p = f + 1;
    }
    return positions;
}

// Can fail where placeGreedily succeeds, since a jump ahead may skip bytes that later query
// characters need. With "ba" in "xba_b" the b moves from 1 to the word start at 4 and no a is
// left, so match falls back to 1 and 2.
std::optional<std::vector<std::size_t>>
placePreferringWordStarts(const ByteList &query, const ByteList &haystack, std::size_t start) {
    std::vector<std::size_t> positions;
    std::size_t p = start;
    for (std::uint8_t c : query) {
        if (p >= haystack.size())
            return std::nullopt;
        auto found = std::find(haystack.begin() + static_cast<long>(p), haystack.end(), c);
        if (found == haystack.end())
            return std::nullopt;
        std::size_t f = static_cast<std::size_t>(found - haystack.begin());
        std::size_t taken = f;
        // A byte that continues the run or already starts a word is taken as it is. Otherwise the
        // next eight bytes are searched for the same byte at a word start.
        if (f != p && !isWordStart(haystack, f)) {
            std::size_t end = std::min(haystack.size(), f + 1 + wordStartLookAhead);
            for (std::size_t q = f + 1; q < end; ++q) {
                if (haystack[q] == c && isWordStart(haystack, q)) {
                    taken = q;
                    break;
                }
            }
        }
        positions.push_back(taken);
        p = taken + 1;
    }
    return positions;
}

std::optional<std::vector<std::size_t>> match(const ByteList &query, const ByteList &haystack,
                                              std::size_t start) {
    // Has to come before the range test: an empty query matches even when start lies at the end.
    if (query.empty())
        return std::vector<std::size_t>();
    if (start >= haystack.size())
        return std::nullopt;
    if (auto positions = placePreferringWordStarts(query, haystack, start))
        return positions;
    return placeGreedily(query, haystack, start);
}

// For "fm" in "file_match" from 0 the positions are 0 and 5: two word starts give 60, the early
// start 40, and the spread costs 5, in all 95. A wide spread can push the result below zero, hence
// the signed type.
std::int64_t bonus(const std::vector<std::size_t> &positions, const ByteList &haystack,
                   std::size_t start) {
    if (positions.empty())
        return 0;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (isWordStart(haystack, positions[i]))
            total += 30;
        if (i > 0 && positions[i] == positions[i - 1] + 1)
            total += 20;
    }
    if (positions.front() == start)
        total += 40;
    return total - static_cast<std::int64_t>(positions.back() - positions.front());
}

// Walks positions and character boundaries side by side, so positions must ascend. In "éa", with é
// as two bytes, the boundaries are 0, 2 and 3, and a match at byte 2 gives offset 1. Matching both
// bytes of é gives offset 0 once.
std::vector<std::size_t> characterOffsets(const std::vector<std::size_t> &positions,
                                          const std::string &path) {
    std::vector<std::size_t> offsets;
    if (positions.empty())
        return offsets;
    std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(path);
    // The loop below reads boundaries in pairs, so 0 and the path's length must both be present to
    // cover the first and last character.
    if (boundaries.empty() || boundaries.front() != 0)
        boundaries.insert(boundaries.begin(), 0);
    if (boundaries.back() != path.size())
        boundaries.push_back(path.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index + 1 < boundaries.size() && next < positions.size(); ++index) {
        bool holds = false;
        while (next < positions.size() && positions[next] < boundaries[index + 1]) {
            if (positions[next] >= boundaries[index])
                holds = true;
            ++next;
        }
        if (holds)
            offsets.push_back(index);
    }
    return offsets;
}

bool isAscii(const std::string &text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain string order: code points after canonical composition. ASCII is its own composition and
// its bytes are in code point order, which spares most comparisons the normalisation.
bool plainLess(const std::string &a, const std::string &b) {
    if (isAscii(a) && isAscii(b))
        return a < b;
    return unicode::canonicalCompare(a, b) < 0;
}

// Orders only as far as the results asked for; the index breaks every remaining tie, so the
// answer is the one a stable sort of everything would give.
template <typename T, typename Less>
void sortFirst(std::vector<T> &items, std::size_t limit, Less less) {
    auto ordered = [&](const T &a, const T &b) {
        if (less(a, b))
            return true;
        if (less(b, a))
            return false;
        return a.index < b.index;
    };
    // A limit beyond the size must not reach the iterator arithmetic. After a partial sort the
    // items past limit are in no set order, so callers may read only the first limit items.
    if (limit < items.size())
        std::partial_sort(items.begin(), items.begin() + static_cast<long>(limit), items.end(),
                          ordered);
    else
        std::sort(items.begin(), items.end(), ordered);
}

} // namespace

FileMatch::Candidate::Candidate(std::string path) : path(std::move(path)) {
    // The parameter has been moved from by now, so the member is read through this.
    bytes = fold(this->path);
    std::size_t slash = this->path.rfind('/');
    nameStart = slash == std::string::npos ? 0 : slash + 1;
}

ByteList FileMatch::fold(std::string_view text) {
    ByteList out;
    out.reserve(text.size());
    std::uint8_t previous = 0;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        std::uint8_t folded = byte;
        // Besides ASCII capitals this folds the two-byte letters À to Þ, whose lead byte is 0xC3:
        // É is C3 89 and becomes C3 A9. 0x97 is the multiplication sign, which has no lower case.
        // Other letters keep their case and match only exactly.
        if (byte >= 0x41 && byte <= 0x5A)
            folded = byte + 0x20;
        else if (previous == 0xC3 && byte >= 0x80 && byte <= 0x9E && byte != 0x97)
            folded = byte + 0x20;
        out.push_back(folded);
        previous = byte;
    }
    return out;
}

ByteList FileMatch::prepared(std::string_view query) {
    std::string kept;
    for (char c : query)
        if (c != ' ' && c != '\t')
            kept += c;
    return fold(kept);
}

std::optional<FileMatch::Score> FileMatch::score(const ByteList &query,
                                                 const Candidate &candidate) {
    const ByteList &haystack = candidate.bytes;
    // A file name holds no "/", so a query with one could not match there and goes straight to the
    // whole path.
    bool wholePath = std::find(query.begin(), query.end(), '/') != query.end();
    if (!wholePath) {
        if (auto positions = match(query, haystack, candidate.nameStart)) {
            // In the path "file_match", "fm" fills two bytes of ten, which adds 20: 1000 + 20 + 95
            // = 1115. The minimum of 1 keeps the division valid for an empty query on a path
            // ending in "/".
            auto nameLength = static_cast<std::int64_t>(
                std::max<std::size_t>(haystack.size() - candidate.nameStart, 1));
            std::int64_t value = 1000 + 100 * static_cast<std::int64_t>(query.size()) / nameLength +
                                 bonus(*positions, haystack, candidate.nameStart);
            return Score{value, std::move(*positions)};
        }
    }
    auto positions = match(query, haystack, 0);
    if (!positions)
        return std::nullopt;
    std::int64_t value = bonus(*positions, haystack, 0);
    return Score{value, std::move(*positions)};
}

std::vector<FileMatch::Result> FileMatch::rank(std::string_view query,
                                               const std::vector<Candidate> &candidates,
                                               std::size_t limit, std::stop_token stop) {
    ByteList q = prepared(query);
    std::vector<Result> results;
    // With nothing typed there is nothing to score, so the shortest paths come first, measured in
    // bytes.
    if (q.empty()) {
        std::vector<const Candidate *> ordered;
        ordered.reserve(candidates.size());
        for (const Candidate &candidate : candidates)
            ordered.push_back(&candidate);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Candidate *a, const Candidate *b) {
                             if (a->path.size() != b->path.size())
                                 return a->path.size() < b->path.size();
                             return plainLess(a->path, b->path);
                         });
        for (std::size_t i = 0; i < ordered.size() && i < limit; ++i)
            results.push_back(Result{ordered[i]->path, 0, {}});
        return results;
    }
    struct Kept {
        std::size_t index;
        Score score;
    };
    std::vector<Kept> kept;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        // Hits found so far are dropped, so an empty answer can mean a cancelled scan as well as
        // no match.
        if (index % cancellationStride == 0 && stop.stop_requested())
            return {};
        if (auto scored = score(q, candidates[index]))
            kept.push_back(Kept{index, std::move(*scored)});
    }
    sortFirst(kept, limit, [&](const Kept &a, const Kept &b) {
        if (a.score.score != b.score.score)
            return a.score.score > b.score.score;
        const std::string &pathA = candidates[a.index].path;
        const std::string &pathB = candidates[b.index].path;
        if (pathA.size() != pathB.size())
            return pathA.size() < pathB.size();
        return plainLess(pathA, pathB);
    });
    for (std::size_t i = 0; i < kept.size() && i < limit; ++i) {
        const Candidate &candidate = candidates[kept[i].index];
        results.push_back(Result{candidate.path, kept[i].score.score,
                                 characterOffsets(kept[i].score.positions, candidate.path)});
    }
    return results;
}

std::vector<FileMatch::Result> FileMatch::rank(std::string_view query,
                                               const std::vector<std::string> &paths,
                                               std::size_t limit, std::stop_token stop) {
    std::vector<Candidate> candidates;
    candidates.reserve(paths.size());
    for (const std::string &path : paths)
        candidates.emplace_back(path);
    return rank(query, candidates, limit, std::move(stop));
}

} // namespace corvane::core

std::size_t std::hash<corvane::core::FileMatch::Result>::operator()(
    const corvane::core::FileMatch::Result &result) const noexcept {
    // Path, score and offsets all go in, the same fields that equality compares, so equal results
    // hash alike.
    std::size_t seed = corvane::hashValues(result.path, result.score);
    for (std::size_t offset : result.matched)
        corvane::hashCombine(seed, offset);
    return seed;
}
