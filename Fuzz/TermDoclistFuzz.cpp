// The doclist reader over damaged pages: a small prompt index whose leaves the reader decodes
// itself, one leaf, the structure record or one b-tree row replaced by the input's bytes. The
// reader gives each prompt once, in ascending order, or nothing when a page does not read; it
// never reads past a page or loops on one.
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/TermDoclist.h"
#include "FuzzInput.h"
#include "PromptIndex.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

// Prompts in a few transactions, so that the index has several segments, and one long doclist
// ("ide", in every prompt) spans pages; a few deletions leave entries without positions.
CorvaneDatabase &index() {
    static CorvaneDatabase database = [] {
        auto made = fuzz::promptIndex(3, 400, [](int n, int batch, int seq) {
            return "ident" + std::to_string(n * 7 + batch) + " fix the parser " +
                   std::to_string(seq) + (n % 3 == 0 ? " fix fix" : "");
        });
        made.writer.write([](SQLiteConnection &db) {
            db.execute("DELETE FROM session_queries WHERE id % 11 = 0");
        });
        return made;
    }();
    return database;
}

const char *const terms[] = {"ide", "fix", "par", "the", "zzz", "den", "123"};

// The structure record is row 10 of the data table; segment pages have ids from 1 << 37 on.
void damage(SQLiteConnection &db, std::uint8_t choice, const std::string &bytes) {
    const int place = (choice >> 3) & 0x0f;
    switch (choice >> 7) {
    case 0:
        db.execute("UPDATE queries_fts_data SET block = CAST(? AS BLOB) WHERE id = (SELECT id "
                   "FROM queries_fts_data WHERE id >= 1 << 37 ORDER BY id LIMIT 1 OFFSET ?)",
                   bytes, place);
        break;
    default:
        if (place < 4)
            db.execute("UPDATE queries_fts_data SET block = CAST(? AS BLOB) WHERE id = 10", bytes);
        else
            db.execute("UPDATE OR REPLACE queries_fts_idx SET term = CAST(? AS BLOB) WHERE "
                       "(segid, term) = (SELECT segid, term FROM queries_fts_idx ORDER BY "
                       "segid, term LIMIT 1 OFFSET ?)",
                       bytes, place - 4);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.front();
    const std::string bytes(input.rest().text());
    const char *term = terms[choice % std::size(terms)];
    index().writer.write([&](SQLiteConnection &db) {
        db.execute("SAVEPOINT damage");
        damage(db, choice, bytes);
        try {
            // Small stretches, so that a damaged page header reaches the stretch boundaries.
            const auto entries = termDoclist::read({db.handle()}, "queries_fts", term, 1);
            if (entries) {
                for (std::size_t at = 1; at < entries->size(); ++at)
                    if ((*entries)[at].rowID <= (*entries)[at - 1].rowID)
                        std::abort(); // each prompt once, in order
                for (const auto &entry : *entries)
                    if (entry.frequency <= 0)
                        std::abort(); // a prompt that holds the term holds it at least once
            }
        } catch (const DatabaseError &) {
            // The database's own refusal of its damaged pages is an answer too.
        }
        db.execute("ROLLBACK TO damage");
        db.execute("RELEASE damage");
    });
    return 0;
}
