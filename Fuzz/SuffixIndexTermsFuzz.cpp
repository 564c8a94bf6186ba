// The suffix index's term reader over damaged pages: a small index of prompts whose leaves the
// reader parses itself, one leaf or b-tree row replaced by the input's bytes. The reader gives
// the terms, or nothing when a page does not read; it never reads past a page or loops on one.
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SuffixIndexTerms.h"
#include "FuzzInput.h"
#include "PromptIndex.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

// Prompts in a few transactions, so that the index has several segments and a prefix's terms
// span pages.
CorvaneDatabase &index() {
    static CorvaneDatabase database = fuzz::promptIndex(3, 120, [](int n, int batch, int seq) {
        return "data parser pre" + std::to_string(n * 7 + batch) + " migration naïve " +
               std::to_string(seq);
    });
    return database;
}

const char *const prefixes[] = {"a", "pre", "data", "pre1", "igration", "naï", "zz", "0"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.front();
    const std::string bytes(input.rest().text());
    const char *prefix = prefixes[choice % std::size(prefixes)];
    // The low bits pick the leaf (or b-tree row) by its place among them, the top bit which.
    const bool tree = (choice & 0x80) != 0;
    const int place = (choice >> 3) & 0x0f;
    index().writer.write([&](SQLiteConnection &db) {
        db.execute("SAVEPOINT damage");
        if (tree) {
            // The b-tree has no row ids: its key is the segment and the term.
            db.execute("UPDATE OR REPLACE queries_suffix_fts_idx SET term = CAST(? AS BLOB) "
                       "WHERE (segid, term) = (SELECT segid, term FROM queries_suffix_fts_idx "
                       "ORDER BY segid, term LIMIT 1 OFFSET ?)",
                       bytes, place);
        } else {
            db.execute("UPDATE queries_suffix_fts_data SET block = CAST(? AS BLOB) WHERE id = "
                       "(SELECT id FROM queries_suffix_fts_data WHERE id >= 1 << 37 ORDER BY id "
                       "LIMIT 1 OFFSET ?)",
                       bytes, place);
        }
        try {
            const auto terms = suffixIndexTerms::beginning(db.handle(), prefix, 64);
            if (terms && terms->size() > 64)
                std::abort(); // never more than asked for
        } catch (const DatabaseError &) {
            // The database's own refusal of its damaged pages is an answer too.
        }
        db.execute("ROLLBACK TO damage");
        db.execute("RELEASE damage");
    });
    return 0;
}
