#include "CorvaneCore/Database/TermDoclist.h"

#include "CorvaneCore/Database/FullTextIndexTables.h"
#include "CorvaneCore/Database/HandlesInParallel.h"
#include "CorvaneCore/Database/SQLiteVarint.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane::core::termDoclist {

namespace {

using fullTextIndex::leafRowID;
using fullTextIndex::mainIndexByte;

// The record that lists the index's segments, level by level.
constexpr std::int64_t structureRowID = 10;
// Later versions of the structure record begin, after the cookie, with these bytes; their
// segments may carry deletions in other pages, which are not read here.
constexpr unsigned char laterStructure[] = {0xff, 0x00, 0x00, 0x01};
// A column's positions follow this byte and the column's number.
constexpr std::uint64_t columnMarker = 1;

struct Segment {
    std::int64_t id = 0;
    std::int64_t firstPage = 0;
    std::int64_t lastPage = 0;
};

// The segments of a structure record, newest first, as the full-text table ranks them when a
// prompt is in several: level by level from the first, each level's from its last. The record:
// a four-byte cookie, varints of the levels, the segments and a count of writes, then for each
// level varints of the segments being merged and of its segments, and for each segment varints
// of its id, its first page and its last.
std::optional<std::vector<Segment>> segmentsNewestFirst(std::string_view record) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(record.data());
    const int length = static_cast<int>(record.size());
    if (length < 4 || (length >= 8 && std::memcmp(bytes + 4, laterStructure, 4) == 0))
        return std::nullopt;
    int at = 4;
    std::uint64_t levels = 0;
    std::uint64_t segments = 0;
    std::uint64_t writes = 0;
    if (!readSQLiteVarint(bytes, length, at, levels) ||
        !readSQLiteVarint(bytes, length, at, segments) ||
        !readSQLiteVarint(bytes, length, at, writes) || segments > 65536 || levels > 65536)
        return std::nullopt;
    std::vector<Segment> ordered;
    for (std::uint64_t level = 0; level < levels; ++level) {
        std::uint64_t merging = 0;
        std::uint64_t count = 0;
        if (!readSQLiteVarint(bytes, length, at, merging) ||
            !readSQLiteVarint(bytes, length, at, count) || count > segments - ordered.size())
            return std::nullopt;
        std::vector<Segment> onLevel;
        for (std::uint64_t each = 0; each < count; ++each) {
            std::uint64_t id = 0;
            std::uint64_t first = 0;
            std::uint64_t last = 0;
            if (!readSQLiteVarint(bytes, length, at, id) ||
                !readSQLiteVarint(bytes, length, at, first) ||
                !readSQLiteVarint(bytes, length, at, last) || id == 0 || id > 65535 ||
                last < first || last >= (std::uint64_t(1) << 31))
                return std::nullopt;
            onLevel.push_back({static_cast<std::int64_t>(id), static_cast<std::int64_t>(first),
                               static_cast<std::int64_t>(last)});
        }
        ordered.insert(ordered.end(), onLevel.rbegin(), onLevel.rend());
    }
    if (ordered.size() != segments)
        return std::nullopt;
    return ordered;
}

// A leaf: two 16-bit big-endian offsets (its first row id where one comes before any term, else
// zero; the start of its page index), its terms with their doclists, then the page index: the
// offset of each term that starts on the page, as varints, each after the first from the one
// before.
struct Leaf {
    std::string bytes;
    int rowIDAt = 0;
    int end = 0;
    std::vector<int> terms;

    const unsigned char *data() const {
        return reinterpret_cast<const unsigned char *>(bytes.data());
    }

    bool parse(std::string_view page) {
        bytes.assign(page);
        terms.clear();
        const int length = static_cast<int>(bytes.size());
        if (length < 4)
            return false;
        rowIDAt = (data()[0] << 8) | data()[1];
        end = (data()[2] << 8) | data()[3];
        if (end < 4 || end > length || rowIDAt >= end || (rowIDAt != 0 && rowIDAt < 4))
            return false;
        std::uint64_t offset = 0;
        for (int at = end; at < length;) {
            std::uint64_t step = 0;
            if (!readSQLiteVarint(data(), length, at, step))
                return false;
            offset += step;
            if (offset < 4 || offset >= static_cast<std::uint64_t>(end) ||
                (!terms.empty() && static_cast<int>(offset) <= terms.back()))
                return false;
            terms.push_back(static_cast<int>(offset));
        }
        return true;
    }

    // Where the doclist that runs at `at` ends on this page: at the next term, else at the end
    // of the page's data (and then it may go on on the next page).
    int doclistEnd(int at) const {
        for (int term : terms) {
            if (term >= at)
                return term;
        }
        return end;
    }
};

// The positions of a position list of the bytes [from, to): a varint each, each varint ending
// with a byte below 0x80. Nothing when a column marker begins one, or the last is cut short.
std::optional<int> countPositions(const unsigned char *bytes, int from, int to) {
    // Without branches on the bytes: the lists are short, and their bytes unforeseeable.
    int count = 0;
    bool marker = false;
    bool starts = true;
    for (int at = from; at < to; ++at) {
        const unsigned char byte = bytes[at];
        marker |= starts & (byte == columnMarker);
        starts = byte < 0x80;
        count += starts;
    }
    if (marker || !starts)
        return std::nullopt;
    return count;
}

// The entries of one segment's doclist, read on from page to page.
class DoclistReader {
public:
    // `pages` steps through the segment's leaves up to `lastPage`, the last the doclist may
    // reach.
    DoclistReader(IndexTableQuery &pages, const Segment &segment, std::int64_t lastPage)
        : pages_(pages), segment_(segment), lastPage_(lastPage) {}

    // The doclist from `at` on `leaf` (page `page`), where a row id begins, up to its end or to
    // the first row id on a page from `until` on; false when a page does not read.
    bool read(Leaf &leaf, std::int64_t page, int at, std::optional<std::int64_t> until,
              std::vector<Entry> &entries) {
        leaf_ = &leaf;
        page_ = page;
        at_ = at;
        stop_ = leaf.doclistEnd(at);
        std::int64_t rowID = 0;
        std::int64_t previous = 0;
        bool first = true;
        while (true) {
            // A row id, unless the doclist ended.
            if (at_ >= stop_) {
                if (stop_ < leaf_->end || page_ >= lastPage_)
                    return true;
                if (!nextPage())
                    return false;
                // The next page begins with a term: the doclist ended with this one.
                if (leaf_->rowIDAt == 0)
                    return true;
                if (leaf_->rowIDAt != at_)
                    return false;
            }
            if (until && page_ >= *until)
                return true;
            const bool absolute = first || at_ == leaf_->rowIDAt;
            std::uint64_t value = 0;
            if (!varint(value))
                return false;
            // As the full-text table adds them: without overflow, whatever the bytes.
            rowID = static_cast<std::int64_t>(absolute ? value
                                                       : static_cast<std::uint64_t>(rowID) + value);
            // Row ids ascend in a doclist; a damaged one is left to the full-text table.
            if (!first && rowID <= previous)
                return false;
            previous = rowID;
            first = false;
            std::uint64_t header = 0;
            if (!varint(value))
                return false;
            header = value;
            const std::uint64_t size = header >> 1;
            int frequency = 0;
            if (size <= static_cast<std::uint64_t>(stop_ - at_)) {
                // Most position lists lie whole on their page, without column markers.
                const int to = at_ + static_cast<int>(size);
                if (auto counted = countPositions(leaf_->data(), at_, to)) {
                    frequency = *counted;
                    at_ = to;
                } else if (!positions(size, frequency)) {
                    return false;
                }
            } else if (!positions(size, frequency)) {
                return false;
            }
            entries.push_back({rowID, frequency});
        }
    }

private:
    bool nextPage() {
        if (page_ >= lastPage_ || !pages_.step() ||
            pages_.integer(0) != leafRowID(segment_.id, page_ + 1))
            return false;
        ++page_;
        if (!leaf_->parse(pages_.bytes(1)))
            return false;
        at_ = 4;
        stop_ = leaf_->doclistEnd(at_);
        return true;
    }

    // One varint of the doclist: one never runs over the end of a page's data, so one that
    // would begins on the next page.
    [[gnu::always_inline]] bool varint(std::uint64_t &value) {
        // Most are one byte: the steps between row ids, and the sizes of short lists.
        if (at_ < stop_ && leaf_->data()[at_] < 0x80) [[likely]] {
            value = leaf_->data()[at_++];
            return true;
        }
        if (at_ >= leaf_->end && !nextPage())
            return false;
        return at_ < stop_ && readSQLiteVarint(leaf_->data(), stop_, at_, value);
    }

    // Counts the positions of a position list of `size` bytes: varints, each a position but for
    // a column marker and the column's number after it.
    bool positions(std::uint64_t size, int &count) {
        count = 0;
        std::uint64_t left = size;
        while (left > 0) {
            if (at_ >= leaf_->end && !nextPage())
                return false;
            const int from = at_;
            std::uint64_t value = 0;
            if (!varint(value))
                return false;
            const auto used = static_cast<std::uint64_t>(at_ - from);
            if (used > left)
                return false;
            left -= used;
            if (value != columnMarker) {
                ++count;
                continue;
            }
            const int columnFrom = at_;
            if (left == 0 || !varint(value))
                return false;
            const auto columnUsed = static_cast<std::uint64_t>(at_ - columnFrom);
            if (columnUsed > left)
                return false;
            left -= columnUsed;
        }
        return true;
    }

    IndexTableQuery &pages_;
    const Segment &segment_;
    std::int64_t lastPage_;
    Leaf *leaf_ = nullptr;
    std::int64_t page_ = 0;
    int at_ = 0;
    int stop_ = 0;
};

// Finds `key` among the terms of `leaf`: where its doclist starts, zero when the page holds no
// such term, nothing when the page does not read. The first term on a page is written whole (a
// varint size, then the bytes), each further one as the bytes it shares with the one before and
// the rest (varints, then the rest's bytes).
std::optional<int> doclistOf(const Leaf &leaf, const std::string &key) {
    std::string term;
    bool first = true;
    for (int offset : leaf.terms) {
        int at = offset;
        std::uint64_t shared = 0;
        std::uint64_t rest = 0;
        if (!first && !readSQLiteVarint(leaf.data(), leaf.end, at, shared))
            return std::nullopt;
        if (!readSQLiteVarint(leaf.data(), leaf.end, at, rest))
            return std::nullopt;
        if (shared > term.size() || rest > static_cast<std::uint64_t>(leaf.end - at))
            return std::nullopt;
        term.resize(static_cast<std::size_t>(shared));
        term.append(leaf.bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(rest));
        first = false;
        if (term == key)
            return at + static_cast<int>(rest);
        if (term > key)
            return 0;
    }
    return 0;
}

// Where a term's doclist lies in one segment: from just after the term on its first page, at
// most up to the page where the next term begins (or the segment's last).
struct Doclist {
    std::int64_t firstPage = 0;
    int at = 0;
    std::int64_t lastPage = 0;
    // Whether another term follows on its first page, so that it ends there.
    bool endsOnFirstPage = false;
};

// Where `key`'s doclist lies in one segment: nothing inside when the segment does not hold the
// term, nothing at all when a page does not read.
std::optional<std::optional<Doclist>> locate(sqlite3 *handle, const std::string &table,
                                             const Segment &segment, const std::string &key) {
    // The page where the key would begin: the last whose first term is not after it. A segment
    // that an incremental merge is reading has lost its leaves before its first page, but not
    // the b-tree's rows for them. The b-tree's page numbers carry a flag in their lowest bit.
    IndexTableQuery start(handle,
                          "SELECT pgno FROM " + table +
                              "_idx WHERE segid = ?1 AND term <= ?2 ORDER BY term DESC LIMIT 1");
    std::int64_t page = segment.firstPage;
    if (start.bind(1, segment.id).bind(2, key).step())
        page = std::max(page, start.integer(0) >> 1);
    if (page > segment.lastPage)
        return std::optional<Doclist>();
    IndexTableQuery leafQuery(handle, "SELECT block FROM " + table + "_data WHERE id = ?1");
    Leaf leaf;
    if (!leafQuery.bind(1, leafRowID(segment.id, page)).step() || !leaf.parse(leafQuery.bytes(0)))
        return std::nullopt;
    const auto at = doclistOf(leaf, key);
    if (!at)
        return std::nullopt;
    if (*at == 0)
        return std::optional<Doclist>();
    // Every page where a term begins has its row in the b-tree.
    IndexTableQuery after(handle, "SELECT pgno FROM " + table +
                                      "_idx WHERE segid = ?1 AND term > ?2 ORDER BY term LIMIT 1");
    std::int64_t last = segment.lastPage;
    if (after.bind(1, segment.id).bind(2, key).step())
        last = std::min(last, std::max(page, after.integer(0) >> 1));
    return std::optional<Doclist>(Doclist{page, *at, last, leaf.doclistEnd(*at) < leaf.end});
}

// The most entries a stretch makes room for at first: a damaged structure record may claim
// pages that are not there.
constexpr std::size_t mostReserved = std::size_t(1) << 22;

// The entries of one stretch of a doclist: from its start when `from` is its first page, else
// from the first row id on a page from `from` on; up to the first row id on a page from `until`
// on. False when a page does not read.
bool readStretch(sqlite3 *handle, const std::string &table, const Segment &segment,
                 const Doclist &doclist, std::int64_t from, std::optional<std::int64_t> until,
                 std::vector<Entry> &entries) {
    IndexTableQuery pages(handle,
                          "SELECT id, block FROM " + table + "_data WHERE id >= ?1 AND id <= ?2");
    pages.bind(1, leafRowID(segment.id, from)).bind(2, leafRowID(segment.id, doclist.lastPage));
    // Room for as many entries as the pages could hold (two bytes the least one takes): memory
    // not written to costs nothing, and the entries of a long doclist are not copied as they
    // grow.
    const std::int64_t reach =
        (until ? std::min(*until, doclist.lastPage) : doclist.lastPage) - from + 1;
    Leaf leaf;
    for (std::int64_t page = from; page <= doclist.lastPage; ++page) {
        if (!pages.step() || pages.integer(0) != leafRowID(segment.id, page) ||
            !leaf.parse(pages.bytes(1)))
            return false;
        if (page == from)
            entries.reserve(
                std::min(static_cast<std::size_t>(reach) * leaf.bytes.size() / 2, mostReserved));
        int at = 0;
        if (page == doclist.firstPage) {
            at = doclist.at;
        } else if (leaf.rowIDAt != 0) {
            at = leaf.rowIDAt;
        } else if (!leaf.terms.empty()) {
            // The doclist ended before this page.
            return true;
        } else {
            // Positions of a prompt before this stretch go on over the whole page.
            continue;
        }
        if (until && page >= *until)
            return true;
        DoclistReader reader(pages, segment, doclist.lastPage);
        return reader.read(leaf, page, at, until, entries);
    }
    return true;
}

// The entries of `key` in one segment, by row id; nothing when a page does not read. A long
// doclist is cut by pages into stretches, one a connection: each after the first begins at the
// first row id on a page of its own, which its leaf's header gives.
std::optional<std::vector<Entry>> entriesIn(const std::vector<sqlite3 *> &handles,
                                            const std::string &table, const Segment &segment,
                                            const std::string &key, std::int64_t pagesPerStretch) {
    const auto located = locate(handles.front(), table, segment, key);
    if (!located)
        return std::nullopt;
    if (!*located)
        return std::vector<Entry>{};
    const Doclist &doclist = **located;
    const std::int64_t span = doclist.lastPage - doclist.firstPage + 1;
    std::size_t parts = 1;
    if (!doclist.endsOnFirstPage)
        parts = static_cast<std::size_t>(std::clamp<std::int64_t>(
            span / pagesPerStretch, 1, static_cast<std::int64_t>(handles.size())));
    std::vector<std::int64_t> starts{doclist.firstPage};
    for (std::size_t part = 1; part < parts; ++part)
        starts.push_back(doclist.firstPage +
                         span * static_cast<std::int64_t>(part) / static_cast<std::int64_t>(parts));
    std::vector<std::vector<Entry>> stretches(parts);
    std::vector<char> read(parts, 0);
    const std::vector<sqlite3 *> used(handles.begin(),
                                      handles.begin() + static_cast<std::ptrdiff_t>(parts));
    inParallel(used, [&](std::size_t part) {
        const auto until = part + 1 < parts ? std::optional(starts[part + 1]) : std::nullopt;
        read[part] =
            readStretch(used[part], table, segment, doclist, starts[part], until, stretches[part])
                ? 1
                : 0;
    });
    if (std::find(read.begin(), read.end(), 0) != read.end())
        return std::nullopt;
    std::vector<Entry> entries = std::move(stretches.front());
    for (std::size_t part = 1; part < parts; ++part)
        entries.insert(entries.end(), stretches[part].begin(), stretches[part].end());
    return entries;
}

// Two segments' entries merged by row id: of a prompt in both, the newer segment's. Segments
// are mostly written in the order of their prompts, so most hold stretches of row ids apart.
std::vector<Entry> merged(std::vector<Entry> newer, std::vector<Entry> older) {
    if (older.empty())
        return newer;
    if (newer.empty())
        return older;
    if (newer.front().rowID > older.back().rowID) {
        older.reserve(older.size() + newer.size());
        older.insert(older.end(), newer.begin(), newer.end());
        return older;
    }
    if (older.front().rowID > newer.back().rowID) {
        newer.insert(newer.end(), older.begin(), older.end());
        return newer;
    }
    std::vector<Entry> result;
    result.reserve(newer.size() + older.size());
    auto next = newer.begin();
    auto old = older.begin();
    while (next != newer.end() && old != older.end()) {
        if (next->rowID < old->rowID) {
            result.push_back(*next++);
        } else if (old->rowID < next->rowID) {
            result.push_back(*old++);
        } else {
            result.push_back(*next++);
            ++old;
        }
    }
    result.insert(result.end(), next, newer.end());
    result.insert(result.end(), old, older.end());
    return result;
}

} // namespace

std::optional<std::vector<Entry>> read(const std::vector<sqlite3 *> &handles,
                                       const std::string &table, std::string_view term,
                                       std::int64_t pagesPerStretch) {
    sqlite3 *handle = handles.front();
    IndexTableQuery structure(handle, "SELECT block FROM " + table + "_data WHERE id = ?1");
    if (!structure.bind(1, structureRowID).step() || structure.isNull(0))
        return std::nullopt;
    const auto segments = segmentsNewestFirst(structure.bytes(0));
    if (!segments)
        return std::nullopt;
    const std::string key = mainIndexByte + std::string(term);
    // Newest first: each older segment's entries count only where no newer one has the prompt.
    std::vector<Entry> all;
    for (const Segment &segment : *segments) {
        auto entries =
            entriesIn(handles, table, segment, key, std::max<std::int64_t>(1, pagesPerStretch));
        if (!entries)
            return std::nullopt;
        all = merged(std::move(all), std::move(*entries));
    }
    // An entry without positions is a prompt deleted since an older segment had it.
    std::erase_if(all, [](const Entry &entry) { return entry.frequency == 0; });
    return all;
}

} // namespace corvane::core::termDoclist
