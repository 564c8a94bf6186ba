#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/PromptIndexMerging.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/TermDoclist.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

using Counts = std::vector<std::pair<std::int64_t, int>>;

// The prompts of a term and how often it occurs in each, as the full-text table's own vocabulary
// table counts its instances.
Counts byVocabulary(SQLiteConnection &db, const std::string &table, const std::string &term) {
    Counts counts;
    auto statement = db.prepare("SELECT doc, count(*) FROM temp." + table +
                                "_instances WHERE term = ? GROUP BY doc ORDER BY doc");
    statement.bindAll(term);
    while (statement.step())
        counts.emplace_back(statement.column<std::int64_t>(0), statement.column<int>(1));
    return counts;
}

std::optional<Counts> byLeaves(const std::vector<sqlite3 *> &handles, const std::string &table,
                               const std::string &term, std::int64_t pagesPerStretch = 64) {
    auto entries = termDoclist::read(handles, table, term, pagesPerStretch);
    if (!entries)
        return std::nullopt;
    Counts counts;
    for (const auto &entry : *entries)
        counts.emplace_back(entry.rowID, entry.frequency);
    return counts;
}

// Prompts written over many transactions (so many segments), with prompts deleted and rewritten
// in later ones, one prompt that holds a term so often that its positions span several pages,
// and a word found only in prompts deleted since.
void writePromptsOverManySegments(CorvaneDatabase &database) {
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
        // Merging is left to the test, a few pages at a time.
        db.execute("INSERT INTO queries_fts (queries_fts, rank) VALUES ('automerge', 0)");
    });
    const char *words[] = {"fix", "parser", "fixture", "prefix", "cache", "ident7", "ident12"};
    std::mt19937 random(5);
    int id = 0;
    for (int batch = 0; batch < 24; ++batch) {
        database.writer.write([&](SQLiteConnection &db) {
            auto insert = db.prepare("INSERT INTO session_queries (id, session_id, seq, text, "
                                     "text_folded) VALUES (?, 1, ?, ?, ?)");
            for (int n = 0; n < 120; ++n, ++id) {
                std::string text;
                for (int word = 0; word < 1 + static_cast<int>(random() % 9); ++word)
                    text += std::string(words[random() % std::size(words)]) + " ";
                if (id % 13 == 0)
                    text += "gonezz";
                if (id == 700) {
                    for (int again = 0; again < 10000; ++again)
                        text += "fix ";
                }
                // Row ids far apart, so that doclists carry deltas of several bytes.
                insert.bindAll(1 + id * 41, id, text, text);
                insert.execute();
                for (const char *table : {"queries_fts", "queries_suffix_fts"})
                    db.execute(std::string("INSERT INTO ") + table +
                                   " (rowid, text_folded) VALUES (?, ?)",
                               1 + id * 41, text);
            }
            if (batch % 5 == 4 || batch == 23) {
                db.execute("DELETE FROM session_queries WHERE seq % 13 = 0");
                // Rewritten: a newer segment holds the prompt again, with other counts.
                db.execute("UPDATE session_queries SET text = text || ' fix fix', text_folded = "
                           "text_folded || ' fix fix' WHERE seq % 17 = 3");
            }
        });
    }
}

TEST(TermDoclistTest, ReadsThePromptsOfATermAsTheFullTextTableCountsThemWhileItMerges) {
    auto database = CorvaneDatabase::inMemory();
    writePromptsOverManySegments(database);
    // Terms in most prompts, in few, in one prompt's long position list, only in deleted
    // prompts, and in none; trigrams with digits and a space.
    const char *terms[] = {"fix", "ixt", "ser", "pre", "ide", "t12",
                           "nt7", "x p", "gon", "nez", "zzz", "qqq"};
    database.writer.write([&](SQLiteConnection &db) {
        db.execute("CREATE VIRTUAL TABLE temp.queries_fts_instances USING "
                   "fts5vocab(main, queries_fts, instance)");
        EXPECT_GT(
            db.fetchValue<int>("SELECT count(DISTINCT segid) FROM queries_fts_idx").value_or(0),
            10);
        // The long list of the one prompt spans pages of the index.
        const auto fix = byVocabulary(db, "queries_fts", "fix");
        ASSERT_FALSE(fix.empty());
        EXPECT_TRUE(std::any_of(fix.begin(), fix.end(),
                                [](const auto &count) { return count.second > 2000; }));
        EXPECT_TRUE(byVocabulary(db, "queries_fts", "nez").empty());

        // Before merging, at every step of a merge that moves a few pages at a time (segments
        // that a merge reads lose their first leaves), and after.
        for (int step = 0; step < 40; ++step) {
            for (const char *term : terms) {
                SCOPED_TRACE(std::string(term) + " at step " + std::to_string(step));
                EXPECT_EQ(byLeaves({db.handle()}, "queries_fts", term),
                          byVocabulary(db, "queries_fts", term));
            }
            db.execute("INSERT INTO queries_fts (queries_fts, rank) VALUES ('merge', 3)");
        }
        db.execute("INSERT INTO queries_fts (queries_fts) VALUES ('optimize')");
        EXPECT_EQ(db.fetchValue<int>("SELECT count(DISTINCT segid) FROM queries_fts_idx"), 1);
        for (const char *term : terms) {
            SCOPED_TRACE(std::string(term) + " optimized");
            EXPECT_EQ(byLeaves({db.handle()}, "queries_fts", term),
                      byVocabulary(db, "queries_fts", term));
        }
    });
}

TEST(TermDoclistTest, AReadInStretchesAcrossConnectionsTakesEveryPromptOnce) {
    corvane::testing::TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "prompts.sqlite");
    writePromptsOverManySegments(database);
    // The writer's upkeep merges pieces once writes pause: left owing, it could change the index
    // between the snapshots of the readers below, whose stretches must read the same pieces.
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO queries_fts (queries_fts, rank) VALUES ('merge', 20)");
        while (promptIndexMerging::mergeStep(db, WalCheckpointer::Pause::settled)) {
        }
    });
    const char *terms[] = {"fix", "ser", "ide", "t12", "nez", "qqq"};
    std::vector<Counts> expected;
    database.writer.write([&](SQLiteConnection &db) {
        db.execute("CREATE VIRTUAL TABLE temp.queries_fts_instances USING "
                   "fts5vocab(main, queries_fts, instance)");
        for (const char *term : terms)
            expected.push_back(byVocabulary(db, "queries_fts", term));
    });
    database.writer.read([&](SQLiteConnection &db) {
        database.writer.readBeside(3, [&](const std::vector<SQLiteConnection *> &beside) {
            ASSERT_EQ(beside.size(), 3u);
            std::vector<sqlite3 *> handles{db.handle()};
            for (SQLiteConnection *reader : beside)
                handles.push_back(reader->handle());
            // Stretches of one page and more: they begin inside the long position list of one
            // prompt, on pages where a term begins, and past the doclist's end.
            for (std::int64_t pages : {1, 2, 3, 5}) {
                for (std::size_t term = 0; term < std::size(terms); ++term) {
                    SCOPED_TRACE(std::string(terms[term]) + " by " + std::to_string(pages));
                    EXPECT_EQ(byLeaves(handles, "queries_fts", terms[term], pages), expected[term]);
                }
            }
        });
    });
}

TEST(TermDoclistTest, GivesNothingForAnIndexItDoesNotRead) {
    auto database = CorvaneDatabase::inMemory();
    database.writer.write([](SQLiteConnection &db) {
        for (const char *values : {"(1, 'fix the parser')", "(2, 'fix fix')", "(300, 'prefix')"})
            db.execute(std::string("INSERT INTO queries_fts (rowid, text_folded) VALUES ") +
                       values);
        db.execute("CREATE VIRTUAL TABLE temp.queries_fts_instances USING "
                   "fts5vocab(main, queries_fts, instance)");
        ASSERT_EQ(byLeaves({db.handle()}, "queries_fts", "fix"),
                  byVocabulary(db, "queries_fts", "fix"));

        // Leaves damaged inside their doclists: whatever they say, a read ends, and what it
        // gives is a list of prompts in order.
        const char *damages[] = {"X'FF'", "X'00'", "X'01'", "X'7F'", "X'80'"};
        for (const char *damage : damages) {
            SCOPED_TRACE(damage);
            db.execute("SAVEPOINT damaged");
            db.execute(std::string("UPDATE queries_fts_data SET block = substr(block, 1, 6) || "
                                   "replace(substr(block, 7), X'02', ") +
                       damage + ") WHERE id > 10");
            if (const auto counts = byLeaves({db.handle()}, "queries_fts", "fix")) {
                EXPECT_TRUE(std::is_sorted(
                    counts->begin(), counts->end(),
                    [](const auto &a, const auto &b) { return a.first <= b.first; }));
            }
            db.execute("ROLLBACK TO damaged");
            db.execute("RELEASE damaged");
        }
        ASSERT_EQ(byLeaves({db.handle()}, "queries_fts", "fix"),
                  byVocabulary(db, "queries_fts", "fix"));

        // A leaf that does not read as one, a structure record of a later form, and one cut
        // short.
        db.execute("UPDATE queries_fts_data SET block = X'0000FFFF00' WHERE id > 10");
        EXPECT_EQ(byLeaves({db.handle()}, "queries_fts", "fix"), std::nullopt);
        db.execute("UPDATE queries_fts_data SET block = X'00000001FF000001' WHERE id = 10");
        EXPECT_EQ(byLeaves({db.handle()}, "queries_fts", "fix"), std::nullopt);
        db.execute("UPDATE queries_fts_data SET block = X'000000' WHERE id = 10");
        EXPECT_EQ(byLeaves({db.handle()}, "queries_fts", "fix"), std::nullopt);
    });
}

} // namespace
