#include "CorvaneCore/Database/SuffixIndexTerms.h"

#include "CorvaneCore/Database/FullTextIndexTables.h"
#include "CorvaneCore/Database/SQLiteVarint.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace corvane::core::suffixIndexTerms {

namespace {

using fullTextIndex::leafRowID;
using fullTextIndex::mainIndexByte;

using fullTextIndex::pagesPerSegment;

// Adds the terms of one leaf that begin with `key` to `found`; false when the page does not read
// as a leaf. A leaf: two 16-bit big-endian offsets (its first row id, the start of its page
// index), its terms with their doclists, then the page index: the offset of each term that
// starts on the page, as varints, each after the first from the one before. The first term on
// a page is written whole (a varint size, then the bytes), each further one as the bytes it
// shares with the one before and the rest (varints, then the rest's bytes).
bool addTerms(std::string_view page, const std::string &key, std::set<std::string> &found) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(page.data());
    const int length = static_cast<int>(page.size());
    if (length < 4)
        return false;
    const int terms = (bytes[2] << 8) | bytes[3];
    if (terms < 4 || terms > length)
        return false;
    std::string term;
    std::uint64_t offset = 0;
    bool first = true;
    for (int at = terms; at < length;) {
        std::uint64_t step = 0;
        if (!readSQLiteVarint(bytes, length, at, step))
            return false;
        offset += step;
        if (offset < 4 || offset >= static_cast<std::uint64_t>(terms))
            return false;
        int from = static_cast<int>(offset);
        std::uint64_t shared = 0;
        std::uint64_t rest = 0;
        if (!first && !readSQLiteVarint(bytes, terms, from, shared))
            return false;
        if (!readSQLiteVarint(bytes, terms, from, rest))
            return false;
        if (shared > term.size() || rest > static_cast<std::uint64_t>(terms - from))
            return false;
        term.resize(static_cast<std::size_t>(shared));
        term.append(page.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(rest)));
        first = false;
        if (term.starts_with(key))
            found.insert(term.substr(1));
    }
    return true;
}

} // namespace

std::optional<std::vector<std::string>> beginning(sqlite3 *handle, std::string_view prefix,
                                                  std::size_t most) {
    // The terms from `key` up to, not including, `after`: the key with its last byte one more.
    const std::string key = mainIndexByte + std::string(prefix);
    if (static_cast<unsigned char>(key.back()) == 0xff)
        return std::nullopt;
    std::string after = key;
    after.back() = static_cast<char>(static_cast<unsigned char>(after.back()) + 1);

    IndexTableQuery nextSegment(handle, "SELECT segid FROM queries_suffix_fts_idx WHERE segid > ?1 "
                                        "ORDER BY segid LIMIT 1");
    // The page where the key would be, then every page whose first term is one of the prefix's.
    IndexTableQuery startPage(handle,
                              "SELECT pgno FROM queries_suffix_fts_idx WHERE segid = ?1 AND "
                              "term <= ?2 ORDER BY term DESC LIMIT 1");
    IndexTableQuery laterPages(handle,
                               "SELECT pgno FROM queries_suffix_fts_idx WHERE segid = ?1 AND "
                               "term > ?2 AND term < ?3 ORDER BY term");
    IndexTableQuery leaf(handle, "SELECT block FROM queries_suffix_fts_data WHERE id = ?1");
    // A segment that an incremental merge is reading has lost its leaves up to the one it reads
    // on from (rewritten to begin with its term there), but not the b-tree's rows for them.
    IndexTableQuery firstLeaf(handle,
                              "SELECT min(id) FROM queries_suffix_fts_data WHERE id >= ?1 AND "
                              "id < ?2");

    std::set<std::string> found;
    auto read = [&](std::int64_t segment, std::int64_t page) {
        if (!leaf.reset().bind(1, leafRowID(segment, page)).step())
            return false;
        return addTerms(leaf.bytes(0), key, found);
    };
    std::int64_t segment = 0;
    while (nextSegment.reset().bind(1, segment).step()) {
        segment = nextSegment.integer(0);
        if (!firstLeaf.reset()
                 .bind(1, leafRowID(segment, 1))
                 .bind(2, leafRowID(segment, pagesPerSegment))
                 .step() ||
            firstLeaf.isNull(0))
            return std::nullopt;
        const std::int64_t first = firstLeaf.integer(0) - leafRowID(segment, 0);
        // The b-tree's page numbers carry a flag in their lowest bit.
        std::int64_t start = first;
        if (startPage.reset().bind(1, segment).bind(2, key).step())
            start = std::max(first, startPage.integer(0) >> 1);
        if (!read(segment, start))
            return std::nullopt;
        laterPages.reset().bind(1, segment).bind(2, key).bind(3, after);
        while (laterPages.step()) {
            const std::int64_t page = laterPages.integer(0) >> 1;
            if (page > start && !read(segment, page))
                return std::nullopt;
        }
        if (found.size() > most)
            return std::nullopt;
    }
    return std::vector<std::string>(found.begin(), found.end());
}

} // namespace corvane::core::suffixIndexTerms
