#include "CorvaneCore/Database/PromptIndexMerging.h"

#include "CorvaneCore/Database/SQLiteConnection.h"

#include <sqlite3.h>

#include <string>

namespace corvane::core::promptIndexMerging {

namespace {

// FTS5 counts a merge that did work as two or more changes, and one that found nothing as fewer.
bool mergeStepOf(SQLiteConnection &db, const char *table) {
    const sqlite3_int64 before = sqlite3_total_changes64(db.handle());
    const std::string name(table);
    db.execute("INSERT INTO " + name + " (" + name + ", rank) VALUES ('merge', ?)", pagesPerStep);
    return sqlite3_total_changes64(db.handle()) - before >= 2;
}

} // namespace

bool mergeStep(SQLiteConnection &db) {
    const bool words = mergeStepOf(db, "queries_fts");
    const bool suffixes = mergeStepOf(db, "queries_suffix_fts");
    return words || suffixes;
}

} // namespace corvane::core::promptIndexMerging
