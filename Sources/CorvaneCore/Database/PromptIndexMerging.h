#pragma once

namespace corvane::core {

class SQLiteConnection;

// Keeps the prompts' two full-text tables in few pieces while the index is written to. Every
// commit adds a piece to each table, and the writes themselves merge none (see the schema's
// `promptIndexMerging`), so that a write's cost does not grow with the index; left alone, the
// pieces would pile up by the hundred, and a search reads every one. Between writes, the gaps
// between an index's cycles included, the writer's upkeep merges them down in short steps.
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
