#pragma once

#include <array>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_blob;

namespace corvane::core {

class SQLiteConnection;

// The prompts' sizes in the trigram index's tokens (what bm25 reads from "queries_fts_docsize",
// a lookup a prompt) copied a thousand prompts to a row, so that ranking a search that matches
// a large part of the index reads a few rows instead of one per match.
//
// Table "prompt_sizes": one row per run of `slotsPerRow` prompt ids (row = id / slotsPerRow,
// floored), its blob one little-endian 32-bit size per id of the run. A slot holds the prompt's
// size exactly, or 0 where the size is not known (no prompt, a prompt written without the
// store, or one changed since): readers then read the trigram index's own record. A prompt that
// matches any trigram has at least one token, so 0 is never a size a search asks for.
//
// The store records the sizes of the prompts it writes, in the same transaction as their search
// rows; the triggers of `schema::promptSizesTriggers` forget the size of a prompt that is changed
// or deleted. So a slot that is not 0 always holds what the trigram index holds.
namespace promptSizeTable {

inline constexpr std::int64_t slotsPerRow = 1024;

// The size a record of the trigram index's "docsize" table holds: the sum of its varints, in
// SQLite's own varint form. Throws a DatabaseError when the record does not read.
int sizeOfDocsizeRecord(const unsigned char *bytes, int length);

// Adds the function the triggers forget sizes with to one connection.
void registerFunctions(SQLiteConnection &connection);

// Records the sizes of the prompts whose ids the JSON array `ids` holds, from the trigram index,
// which must hold them already.
void record(SQLiteConnection &db, const std::string &ids);

// Fills the empty table with the size of every prompt the trigram index holds.
void recordAll(SQLiteConnection &db);

// Reads sizes through one blob handle moved from row to row; best in order of ids, as a walk of
// the index meets them.
class Reader {
public:
    explicit Reader(sqlite3 *handle) : handle_(handle) {}
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The prompt's size, or 0 when the table does not know it. Errors are the database's.
    std::uint32_t of(std::int64_t id);

private:
    void load(std::int64_t row);

    sqlite3 *handle_;
    sqlite3_blob *blob_ = nullptr;
    bool loaded_ = false;
    std::int64_t row_ = 0;
    std::array<std::uint32_t, slotsPerRow> sizes_{};
};

} // namespace promptSizeTable

} // namespace corvane::core
