#pragma once

#include "CorvaneCore/Database/WalCheckpointer.h"
#include "model/Bytes.h"

#include "CorvaneCore/Database/StatementCache.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::core {

class SQLiteConnection;

// Keeps the prompts' two full-text tables in few pieces while the index is written to. Every
// commit adds a piece to each table, and the writes themselves merge none (see the schema's
// `promptIndexMerging`), so that a write's cost does not grow with the index; left alone, the
// pieces would pile up by the hundred, and a search reads every one. Between writes, the gaps
// between an index's cycles included, the writer's upkeep merges them down in short steps.
//
// Merged four at a time, the pieces of the largest size stay side by side until a fourth comes:
// the same transcripts indexed again add a piece as large as the first, its rows a second time
// and the first's deleted, so each pass made every search read one copy more, until the fourth
// pass merged them all. Once a pass is over (the writes settled), a table whose pieces beside its
// largest come to a tenth of it, and to `WholeMerging::leastPagesBeside`, is merged into one
// piece, the deleted rows dropped.
namespace promptIndexMerging {

// Pages a step may write to each table: a step stays a few milliseconds, though one that meets a
// word found in most prompts writes the whole of its list. A write that comes meanwhile lets a
// short step end, and stops a long one (DatabasePool).
inline constexpr int pagesPerStep = 64;

// When writes come too close together for the pauses to merge what they add (an index's cycles
// a few milliseconds apart, which left level 0 to grow a piece a commit until FTS5's crisis merge
// took seconds inside one write), a write that leaves this many pieces on level 0 of a table owes
// steps of its own after its commit: as many pages as the piece it added holds, so that each
// pays in proportion to what it wrote and the merges keep pace with the writes. Well below the
// crisis merge's 64; a merge takes all of a level's pieces at once, so few rows are written
// again, and what is left waits for the pauses as before.
inline constexpr std::uint64_t piecesBehind = 16;

// The steps of `mergeStep` a write that wrote `written` owes (see `piecesBehind`).
int stepsOwed(SQLiteConnection &db, const TableSet &written);

// When a table is merged whole.
struct WholeMerging {
    // The pages its pieces beside the largest must come to as well: SQLite 3.40 puts the piece
    // that a merge of the whole table makes two levels above the levels there were, and never
    // takes a level away, so such merges must stay rare. Those of a large table come after a
    // pass that wrote much of it again; a small table, which any commit's piece makes a tenth
    // larger, waits until it has grown, and its few extra pages cost a search little meanwhile.
    std::uint64_t leastPagesBeside = 8192;
    // No merge of the whole table takes it past this many levels: FTS5 reads no table of more
    // than 2000, and the levels' own merges keep adding some.
    std::uint64_t mostLevels = 1000;
};

// One step: merges up to `pagesPerStep` pages of each table wherever a level of its index holds
// four pieces or more (FTS5's "merge" with a positive budget, under its usermerge of 4), or
// carries on a merge begun before. When neither table had such work and the writes have
// settled, begins merging all of a table's pieces into one where `whole` has it (FTS5's "merge"
// with a negative budget, whose later steps the positive ones carry on). True when either table
// had work to do, that is, when another step may have more.
bool mergeStep(SQLiteConnection &db, WalCheckpointer::Pause pause, const WholeMerging &whole = {});

// A level of a table's index: the pages of each of its pieces, oldest first, and how many of
// the oldest are being merged into the newest piece of the level above.
struct Level {
    std::uint64_t merging = 0;
    std::vector<std::uint64_t> pieces;
};

// The levels of a structure record (see `piecesOf` for its form), merges under way included;
// nothing for a record of any other form.
std::optional<std::vector<Level>> levelsOf(const Bytes &record);

// A table's index as its structure record (row 10 of its "_data" table) lists it.
struct Pieces {
    std::uint64_t levels = 0;
    std::uint64_t count = 0;
    std::uint64_t pages = 0;
    std::uint64_t largestPages = 0;
};

// Reads a structure record as SQLite 3.40 writes it: a four-byte cookie, varints of the levels,
// the pieces and a count of writes, then for each level varints of the pieces being merged and of
// its pieces, and for each piece varints of its id, its first page and its last. Nothing for a
// record of any other form (later versions begin it, after the cookie, with ff 00 00 01, and give
// each piece more fields), one past FTS5's bounds or with bytes left over, or one that a merge is
// under way in, which the positive steps carry on: a record misread would have the whole table
// merged for nothing, or a table that needs it left alone.
std::optional<Pieces> piecesOf(const Bytes &record);

} // namespace promptIndexMerging

} // namespace corvane::core
