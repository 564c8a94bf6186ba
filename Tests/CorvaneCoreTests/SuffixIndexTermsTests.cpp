#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SuffixIndexTerms.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

using Terms = std::optional<std::vector<std::string>>;

// Prompts written over many transactions, so that the suffix index has many segments, with
// hundreds of words under one prefix, so that its terms fill several pages of each segment.
CorvaneDatabase promptsInManySegments() {
    auto database = CorvaneDatabase::inMemory();
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
    });
    const std::vector<std::string> common{"data",    "database", "databases", "dataset",
                                          "update",  "parser",   "migration", "premigration",
                                          "données", "naïve",    "x"};
    std::mt19937 random(5);
    int seq = 0;
    for (int batch = 0; batch < 8; ++batch) {
        database.writer.write([&](SQLiteConnection &db) {
            auto insert = db.prepare("INSERT INTO session_queries (session_id, seq, text, "
                                     "text_folded) VALUES (1, ?, ?, ?)");
            for (int n = 0; n < 900; ++n) {
                std::string text;
                for (int word = 0; word < 1 + static_cast<int>(random() % 8); ++word) {
                    if (random() % 2) {
                        text += common[random() % common.size()];
                    } else {
                        text += "pre";
                        for (int letter = 0; letter < 3; ++letter)
                            text += static_cast<char>('a' + random() % 26);
                    }
                    text += ' ';
                }
                insert.bindAll(seq++, text, text);
                insert.execute();
            }
            // One statement a table, as the store writes a batch's search rows: one segment each.
            for (const char *table : {"queries_fts", "queries_suffix_fts"})
                db.execute(std::string("INSERT INTO ") + table +
                               " (rowid, text_folded) SELECT id, text_folded FROM session_queries "
                               "WHERE seq >= ?",
                           seq - 900);
        });
    }
    return database;
}

// The index's own list of its terms under a prefix.
std::vector<std::string> termsByVocabulary(SQLiteConnection &db, const std::string &prefix) {
    db.execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.suffix_terms USING "
               "fts5vocab(main, queries_suffix_fts, 'row')");
    std::vector<std::string> terms;
    auto statement = db.prepare("SELECT term FROM suffix_terms ORDER BY term");
    while (statement.step()) {
        auto term = statement.column<std::string>(0);
        if (term.starts_with(prefix))
            terms.push_back(std::move(term));
    }
    return terms;
}

// Part of a merge of the segments, as the index does a little at a time: the segments it reads
// have lost their leaves up to where it reads on.
void mergeSomeOfTheSegments(CorvaneDatabase &database) {
    database.writer.write([](SQLiteConnection &db) {
        db.execute(
            "INSERT INTO queries_suffix_fts (queries_suffix_fts, rank) VALUES ('merge', 10)");
        EXPECT_GT(db.fetchValue<int>("SELECT count(*) FROM queries_suffix_fts_idx i WHERE NOT "
                                     "EXISTS (SELECT 1 FROM queries_suffix_fts_data d WHERE d.id = "
                                     "(i.segid << 37) + (i.pgno >> 1))")
                      .value_or(0),
                  0);
    });
}

TEST(SuffixIndexTermsTest, ListsEveryTermAPrefixBeginsAsTheIndexDoes) {
    auto database = promptsInManySegments();
    database.writer.write([](SQLiteConnection &db) {
        EXPECT_GT(db.fetchValue<int>("SELECT count(DISTINCT segid) FROM queries_suffix_fts_idx")
                      .value_or(0),
                  5);
        // Terms under "pre" start on several pages of one segment.
        EXPECT_GT(db.fetchValue<int>("SELECT max(pages) FROM (SELECT count(*) AS pages FROM "
                                     "queries_suffix_fts_idx WHERE term >= CAST('0pre' AS BLOB) "
                                     "AND term < CAST('0prf' AS BLOB) GROUP BY segid)")
                      .value_or(0),
                  1);
    });
    // Prefixes of many terms, of one, of none, a whole term, past every term, before every
    // term, inside a word only, and beyond ASCII.
    const char *prefixes[] = {"pre",      "prea",      "prez",     "data", "database", "databases",
                              "datasets", "migration", "igration", "zzzz", "aaaa",     "date",
                              "donn",     "données",   "naïv",     "pdate"};
    auto expectTheIndexsTerms = [&] {
        database.writer.read([&](SQLiteConnection &db) {
            for (const char *prefix : prefixes) {
                SCOPED_TRACE(prefix);
                EXPECT_EQ(suffixIndexTerms::beginning(db.handle(), prefix, 100'000),
                          Terms(termsByVocabulary(db, prefix)));
            }
            EXPECT_GT(termsByVocabulary(db, "pre").size(), 600u);
        });
    };
    expectTheIndexsTerms();
    mergeSomeOfTheSegments(database);
    expectTheIndexsTerms();
}

TEST(SuffixIndexTermsTest, GivesNothingBeyondItsCountOrWhenAPageDoesNotRead) {
    auto database = promptsInManySegments();
    database.writer.write([](SQLiteConnection &db) {
        EXPECT_EQ(suffixIndexTerms::beginning(db.handle(), "pre", 16), std::nullopt);
        const std::vector<std::string> data{"data", "database", "databases", "dataset"};
        EXPECT_EQ(suffixIndexTerms::beginning(db.handle(), "data", 4), Terms(data));
        EXPECT_EQ(suffixIndexTerms::beginning(db.handle(), "data", 3), std::nullopt);

        // Leaves cut short, or with offsets past their end: the listing gives up, it never
        // reads beyond them.
        const std::string leaf = "SELECT min(id) FROM queries_suffix_fts_data WHERE id >= 1 << 37";
        const std::int64_t first = *db.fetchValue<std::int64_t>(leaf);
        for (const char *damage :
             {"substr(block, 1, 3)", "x'0000ffff'", "x'00000002'", "block || x'ff'"}) {
            SCOPED_TRACE(damage);
            db.execute("SAVEPOINT damage");
            db.execute(std::string("UPDATE queries_suffix_fts_data SET block = ") + damage +
                           " WHERE id = ?",
                       first);
            EXPECT_EQ(suffixIndexTerms::beginning(db.handle(), "a", 100'000), std::nullopt);
            db.execute("ROLLBACK TO damage");
            db.execute("RELEASE damage");
        }
    });
}

} // namespace
