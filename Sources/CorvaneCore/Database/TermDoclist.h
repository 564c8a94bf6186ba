#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace corvane::core {

// The prompts that one term of a prompt index matches, read from the leaves of the index's
// segments instead of through a full-text query.
//
// A query of a term that most prompts of a large index hold pays the full-text table's cursor,
// a function call and a position reader for every prompt; the leaves hold the same doclists,
// which one pass decodes for a small part of that. The segments are merged as the full-text
// table merges them: for a prompt in several, the newest says, and an entry without positions
// (a deleted prompt) matches nothing.
//
// Only the form of the index that SQLite's full-text tables of one column and full detail write
// is read: a structure record of another form, or a page that does not read as a leaf, gives
// nothing, and the caller asks the table instead. Errors are the database's.
namespace termDoclist {

struct Entry {
    std::int64_t rowID = 0;
    // How often the term occurs in the prompt.
    int frequency = 0;
};

// The prompts of `table` (the full-text table's name) that hold `term`, a token exactly as the
// table's tokenizer writes it, by row id. A long doclist is read in stretches beside one another
// on `handles` (the first reads the rest of the index too), connections that see the same index,
// each in a read transaction and used by one thread each: a stretch for each
// `pagesPerStretch` pages of the doclist, as many as there are connections.
std::optional<std::vector<Entry>> read(const std::vector<sqlite3 *> &handles,
                                       const std::string &table, std::string_view term,
                                       std::int64_t pagesPerStretch = 64);

} // namespace termDoclist

} // namespace corvane::core
