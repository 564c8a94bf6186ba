#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::core {

class SQLiteConnection;

// The best prompts of a trigram search, found in one walk of the full-text index.
//
// SQLite's bm25 walks the index twice (once per phrase to count the prompts it matches, once for
// the matches themselves) and reads the size of every match, a lookup per match. Here a single
// walk over the prompts that match any phrase counts each phrase's prompts and notes the ones
// that match them all. Their sizes are read from the prompts' size table
// (CorvaneCore/Database/PromptSizeTable.h), a row of it for a thousand prompts, so that every
// noted prompt is scored exactly and the best are kept. The scores and their order are exactly
// bm25's (no column weights), computed by the same formula in the same order of operations.
//
// Phrases that are single words of four to sixteen letters are walked in the prompts' suffix
// index (CorvaneCore/Database/WordSuffixes.h) instead, with the trigram table's statistics and
// sizes, so the scores are the same: each word as the few terms of that index it begins
// (CorvaneCore/Database/SuffixIndexTerms.h), queried whole, so that the walk streams and splits
// like a trigram one, or, where a word begins many terms, as a prefix query.
//
// A walk of a single term (one trigram of ASCII characters, or a word that begins one term of
// the suffix index) reads the term's doclist off the index's leaves instead
// (CorvaneCore/Database/TermDoclist.h), where they are of the form it reads: the same prompts and
// counts for a small part of the full-text table's work per prompt, which is most of a search
// that most prompts match.
namespace promptRanking {

struct Match {
    std::int64_t rowID = 0;
    // bm25: negative, lower is better.
    double score = 0;
};

// Adds the full-text functions the ranking runs on, and the suffix index's tokenizer, to one
// connection.
void registerFunctions(SQLiteConnection &connection);

// The first `count` rows of "SELECT rowid, bm25(queries_fts) AS score FROM queries_fts WHERE
// queries_fts MATCH '<the phrases, space-separated>' ORDER BY score, rowid LIMIT ?", best
// first. Each phrase is one full-text string, quoted as the query syntax wants it. Errors are
// the database's.
//
// A walk over a large index is split by row id across `connection` and the connections
// `beside` it (each in a read transaction, used by one thread each) that see the same prompt
// index as `connection`; the others are left out, so the result is the same with or without
// them.
std::vector<Match> best(SQLiteConnection &connection, const std::vector<std::string> &phrases,
                        std::int64_t count, const std::vector<SQLiteConnection *> &beside = {});

// The connections of `others` that see the same prompt index as `connection`, in their order: a
// walk on them ranks exactly as it would on `connection`. Each one's snapshot starts here if it
// had not yet. Errors are the database's.
std::vector<SQLiteConnection *> seeingSameIndex(SQLiteConnection &connection,
                                                const std::vector<SQLiteConnection *> &others);

} // namespace promptRanking

} // namespace corvane::core
