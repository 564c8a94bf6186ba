#include "CorvaneCore/Database/PromptIndexMerging.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SQLiteVarint.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::core::promptIndexMerging {

namespace {

// A table's structure record: row 10 of its "_data" table.
std::optional<Bytes> structureOf(SQLiteConnection &db, const char *table) {
    return db.fetchValue<Bytes>(std::string("SELECT block FROM ") + table + "_data WHERE id = 10");
}

// FTS5 counts a merge that did work as two or more changes, and one that found nothing as fewer.
bool mergeStepOf(SQLiteConnection &db, const char *table, int pages) {
    const sqlite3_int64 before = sqlite3_total_changes64(db.handle());
    const std::string name(table);
    db.execute("INSERT INTO " + name + " (" + name + ", rank) VALUES ('merge', ?)", pages);
    return sqlite3_total_changes64(db.handle()) - before >= 2;
}

// A search reads every piece: those beside the largest cost it a tenth more once they hold a
// tenth as many pages, and then one merge of the table pays (see `WholeMerging` for the rest).
// Fewer are left to the levels, so that a prompt added now and then does not have the whole
// table written again.
bool worthMergingWhole(const Pieces &pieces, const WholeMerging &whole) {
    const std::uint64_t beside = pieces.pages - pieces.largestPages;
    return pieces.count >= 2 && beside * 10 >= pieces.largestPages &&
           beside >= whole.leastPagesBeside && pieces.levels + 2 <= whole.mostLevels;
}

bool mergeWholeStepOf(SQLiteConnection &db, const char *table, const WholeMerging &whole) {
    const auto record = structureOf(db, table);
    if (!record)
        return false;
    const auto pieces = piecesOf(*record);
    return pieces && worthMergingWhole(*pieces, whole) && mergeStepOf(db, table, -pagesPerStep);
}

} // namespace

int stepsOwed(SQLiteConnection &db, const TableSet &written) {
    int owed = 0;
    for (const char *table : {"queries_fts", "queries_suffix_fts"}) {
        if (!written.contains(table))
            continue;
        const auto record = structureOf(db, table);
        const auto levels = record ? levelsOf(*record) : std::nullopt;
        if (!levels || levels->empty() || levels->front().pieces.size() < piecesBehind)
            continue;
        const std::uint64_t added = levels->front().pieces.back();
        owed = std::max(owed, static_cast<int>((added + pagesPerStep - 1) / pagesPerStep));
    }
    return owed;
}

bool mergeStep(SQLiteConnection &db, WalCheckpointer::Pause pause, const WholeMerging &whole) {
    const bool words = mergeStepOf(db, "queries_fts", pagesPerStep);
    const bool suffixes = mergeStepOf(db, "queries_suffix_fts", pagesPerStep);
    if (words || suffixes || pause != WalCheckpointer::Pause::settled)
        return words || suffixes;
    const bool wholeWords = mergeWholeStepOf(db, "queries_fts", whole);
    const bool wholeSuffixes = mergeWholeStepOf(db, "queries_suffix_fts", whole);
    return wholeWords || wholeSuffixes;
}

std::optional<std::vector<Level>> levelsOf(const Bytes &record) {
    // FTS5's own bound on a table's levels and pieces. Not its 64 levels for merges: a merge of
    // the whole table in SQLite 3.40 puts its piece above every level there was.
    constexpr std::uint64_t mostLevels = 2000;
    constexpr std::uint64_t mostPieces = 2000;
    if (record.size() < 4 || record.size() > 64 * 1024)
        return std::nullopt;
    const unsigned char *bytes = record.data();
    const int length = static_cast<int>(record.size());
    if (length >= 8 && bytes[4] == 0xff && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 1)
        return std::nullopt;
    int at = 4;
    std::uint64_t levelCount = 0, count = 0, writes = 0, listed = 0;
    if (!readSQLiteVarint(bytes, length, at, levelCount) ||
        !readSQLiteVarint(bytes, length, at, count) ||
        !readSQLiteVarint(bytes, length, at, writes) || levelCount > mostLevels ||
        count > mostPieces)
        return std::nullopt;
    std::vector<Level> levels(levelCount);
    for (auto &level : levels) {
        std::uint64_t onLevel = 0;
        if (!readSQLiteVarint(bytes, length, at, level.merging) ||
            !readSQLiteVarint(bytes, length, at, onLevel) || onLevel > count - listed ||
            level.merging > onLevel)
            return std::nullopt;
        for (std::uint64_t each = 0; each < onLevel; ++each) {
            std::uint64_t id = 0, first = 0, last = 0;
            if (!readSQLiteVarint(bytes, length, at, id) ||
                !readSQLiteVarint(bytes, length, at, first) ||
                !readSQLiteVarint(bytes, length, at, last) || id == 0 || first == 0 ||
                last < first || last >= (std::uint64_t(1) << 31))
                return std::nullopt;
            level.pieces.push_back(last - first + 1);
        }
        listed += onLevel;
    }
    if (listed != count || at != length)
        return std::nullopt;
    return levels;
}

std::optional<Pieces> piecesOf(const Bytes &record) {
    const auto levels = levelsOf(record);
    if (!levels)
        return std::nullopt;
    Pieces pieces;
    pieces.levels = levels->size();
    for (const auto &level : *levels) {
        if (level.merging > 0)
            return std::nullopt;
        for (const std::uint64_t size : level.pieces) {
            pieces.pages += size;
            pieces.largestPages = std::max(pieces.largestPages, size);
        }
        pieces.count += level.pieces.size();
    }
    return pieces;
}

} // namespace corvane::core::promptIndexMerging
