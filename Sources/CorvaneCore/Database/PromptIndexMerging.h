#pragma once

namespace corvane::core {

class SQLiteConnection;

// Keeps the prompts' two full-text tables in few pieces while the index is written to day after
// day. Every commit adds a piece to each table, and the tables merge late by design (see the
// schema's `promptIndexMerging`: 32 pieces a level, for the cold index's writes); the same
// transcripts indexed again and again left hundreds of pieces, and a search reads every one.
// Between writes, the writer's upkeep merges them down in short steps.
namespace promptIndexMerging {

// Pages a step may write to each table: a step stays a few milliseconds, though one that meets a
// word found in most prompts writes the whole of its list. A write that comes meanwhile stops
// the step (DatabasePool).
inline constexpr int pagesPerStep = 64;

// One step: merges up to `pagesPerStep` pages of each table wherever a level of its index holds
// four pieces or more (FTS5's "merge" with a positive budget, under its usermerge of 4), or
// carries on a merge begun before. True when either table had work to do, that is, when another
// step may have more.
bool mergeStep(SQLiteConnection &db);

} // namespace promptIndexMerging

} // namespace corvane::core
