// The doclist reader over damaged pages: a small prompt index whose leaves the reader decodes
// itself, one leaf, the structure record or one b-tree row replaced by the input's bytes. The
// reader gives each prompt once, in ascending order, or nothing when a page does not read; it
// never reads past a page or loops on one.
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/TermDoclist.h"
#include "FuzzInput.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

// Prompts in a few transactions, so that the index has several segments, and one long doclist
// ("ide", in every prompt) spans pages.
CorvaneDatabase &index() {
    static CorvaneDatabase database = [] {
        auto made = CorvaneDatabase::inMemory();
        made.writer.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, "
                       "origin, availability) VALUES (1, 'claude:a', 'claude', '2024', "
                       "'interactive', 'ok')");
        });
        int seq = 0;
        for (int batch = 0; batch < 3; ++batch) {
            made.writer.write([&](SQLiteConnection &db) {
                auto insert = db.prepare("INSERT INTO session_queries (session_id, seq, text, "
                                         "text_folded) VALUES (1, ?, ?, ?)");
                for (int n = 0; n < 400; ++n) {
                    std::string text = "ident" + std::to_string(n * 7 + batch) +
                                       " fix the parser " + std::to_string(seq) +
                                       (n % 3 == 0 ? " fix fix" : "");
                    insert.bindAll(seq++, text, text);
                    insert.execute();
                    // Both search tables are written beside the prompt, as the store writes
                    // them, so that the deletions below find their rows in both.
                    for (const char *table : {"queries_fts", "queries_suffix_fts"})
                        db.execute(std::string("INSERT INTO ") + table +
                                   " (rowid, text_folded) SELECT id, text_folded FROM "
                                   "session_queries WHERE id = last_insert_rowid()");
                }
            });
        }
        // A few deletions, so that some segments hold entries without positions.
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
