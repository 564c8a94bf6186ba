#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::core {

class SQLiteConnection;

// The best prompts of a trigram search, found without scoring every match in full.
//
// SQLite's bm25 reads the size of every matching prompt, a lookup per match, and that lookup is
// most of a search's time when a common word matches a large share of a million prompts. A
// prompt's score can only fall as the prompt grows, and its matches end no later than its last
// token, so a bound from the match positions alone shows which prompts cannot reach the best
// kept so far; only the others have their size read. The scores and their order are exactly
// bm25's (no column weights), computed by the same formula in the same order of operations.
namespace promptRanking {

struct Match {
    std::int64_t rowID = 0;
    // bm25: negative, lower is better.
    double score = 0;
};

// Adds the full-text function the ranking runs on, to one connection.
void registerFunction(SQLiteConnection &connection);

// The first `count` rows of "SELECT rowid, bm25(queries_fts) AS score FROM queries_fts WHERE
// queries_fts MATCH ? ORDER BY score, rowid LIMIT ?", best first. Errors are the database's.
std::vector<Match> best(SQLiteConnection &connection, const std::string &expression,
                        std::int64_t count);

} // namespace promptRanking

} // namespace corvane::core
