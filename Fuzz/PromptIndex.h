#pragma once

// A small prompt index in memory for the harnesses that read the search tables' pages: one
// session's prompts written in a few transactions, so that each table has several segments.
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include <functional>
#include <string>

namespace corvane::fuzz {

// `text(n, batch, seq)` gives the n-th prompt of a batch, the seq-th of all. Both search tables
// are written beside each prompt, as the store writes them.
inline core::CorvaneDatabase promptIndex(int batches, int perBatch,
                                         const std::function<std::string(int, int, int)> &text) {
    auto made = core::CorvaneDatabase::inMemory();
    made.writer.write([](core::SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
    });
    int seq = 0;
    for (int batch = 0; batch < batches; ++batch) {
        made.writer.write([&](core::SQLiteConnection &db) {
            auto insert = db.prepare("INSERT INTO session_queries (session_id, seq, text, "
                                     "text_folded) VALUES (1, ?, ?, ?)");
            for (int n = 0; n < perBatch; ++n, ++seq) {
                const std::string prompt = text(n, batch, seq);
                insert.bindAll(seq, prompt, prompt);
                insert.execute();
                for (const char *table : {"queries_fts", "queries_suffix_fts"})
                    db.execute(std::string("INSERT INTO ") + table +
                               " (rowid, text_folded) SELECT id, text_folded FROM "
                               "session_queries WHERE id = last_insert_rowid()");
            }
        });
    }
    return made;
}

} // namespace corvane::fuzz
