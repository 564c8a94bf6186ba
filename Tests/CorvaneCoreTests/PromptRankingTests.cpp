#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/PromptRanking.h"
#include "CorvaneCore/Database/PromptSizeTable.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SearchQuery.h"

#include "model/SearchText.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

using Matches = std::vector<std::pair<std::int64_t, double>>;

// Prompts of many lengths over a small vocabulary, so that terms repeat within prompts, many
// prompts tie, and the best matches are short ones and ones with a term several times.
void writePromptsOfManyLengths(CorvaneDatabase &database, std::int64_t idStep) {
    database.writer.write([idStep](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
        const char *words[] = {"fix",     "the",       "parser", "error",  "test",
                               "fixture", "add",       "cache",  "prefix", "of",
                               "a",       "migration", "fixed",  "tests",  "database"};
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
        std::geometric_distribution<int> extra(0.08);
        auto insert = db.prepare("INSERT INTO session_queries (id, session_id, seq, text, "
                                 "text_folded) VALUES (?, 1, ?, ?, ?)");
        for (int n = 0; n < 3000; ++n) {
            std::string text = words[word(random)];
            for (int more = extra(random); more > 0; --more)
                text += std::string(" ") + words[word(random)];
            // Some exact repeats, which tie.
            if (n % 97 == 0)
                text = "fix the parser";
            insert.bindAll(1 + n * idStep, n, text, text);
            insert.execute();
        }
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            db.execute(std::string("INSERT INTO ") + table +
                       " (rowid, text_folded) SELECT id, text_folded FROM session_queries");
        // The size table knows every other prompt's size: the ranking reads the rest from the
        // trigram index, and both ways must give bm25's scores.
        promptSizeTable::record(
            db, *db.fetchValue<std::string>(
                    "SELECT json_group_array(id) FROM session_queries WHERE id % 2 = 0"));
    });
}

CorvaneDatabase promptsOfManyLengths() {
    auto database = CorvaneDatabase::inMemory();
    writePromptsOfManyLengths(database, 1);
    return database;
}

Matches bySQLite(SQLiteConnection &db, const std::string &expression, std::int64_t count) {
    Matches result;
    auto statement = db.prepare("SELECT rowid, bm25(queries_fts) AS score FROM queries_fts "
                                "WHERE queries_fts MATCH ? ORDER BY score, rowid LIMIT ?");
    statement.bindAll(expression, count);
    while (statement.step())
        result.emplace_back(statement.column<std::int64_t>(0), statement.column<double>(1));
    return result;
}

using Phrases = std::vector<std::string>;

std::string expressionOf(const Phrases &phrases) {
    std::string expression;
    for (const auto &phrase : phrases)
        expression += (expression.empty() ? "" : " ") + phrase;
    return expression;
}

Matches byRanking(SQLiteConnection &db, const Phrases &phrases, std::int64_t count,
                  const std::vector<SQLiteConnection *> &beside = {}) {
    Matches result;
    for (const auto &match : promptRanking::best(db, phrases, count, beside))
        result.emplace_back(match.rowID, match.score);
    return result;
}

TEST(PromptRankingTest, GivesExactlyTheBestMatchesByBm25) {
    auto database = promptsOfManyLengths();
    // Phrases that overlap ("fix" in "prefix" and "fixture"), one phrase twice, a phrase inside
    // another, three at once, and ones that match nothing beside ones that match much.
    const Phrases searches[] = {
        {"\"fix\""},
        {"\"fix\"", "\"parser\""},
        {"\"fix the parser\""},
        {"\"ase\""},
        {"\"tests\"", "\"fix\""},
        {"\"migration\""},
        {"\"nothing like it\""},
        {"\"fix\"", "\"fix\""},
        {"\"fix\"", "\"fixture\""},
        {"\"the\"", "\"cache\"", "\"error\""},
        {"\"fix\"", "\"nothing like it\""},
        {"\"nothing like it\"", "\"fix\""},
    };
    database.writer.read([&](SQLiteConnection &db) {
        for (const auto &phrases : searches) {
            for (std::int64_t count : {1, 7, 64, 400, 100000}) {
                const std::string expression = expressionOf(phrases);
                SCOPED_TRACE(expression + " " + std::to_string(count));
                auto expected = bySQLite(db, expression, count);
                // Scores compare exactly: the same formula in the same order of operations.
                EXPECT_EQ(byRanking(db, phrases, count), expected);
            }
        }
        // The table has enough of both: long lists of matches, and ties among them.
        auto all = bySQLite(db, "\"fix\"", 100000);
        EXPECT_GT(all.size(), 1000u);
        EXPECT_EQ(byRanking(db, {"\"fix\""}, 0), Matches{});
        EXPECT_EQ(byRanking(db, {}, 5), Matches{});
    });
}

// Phrases that overlap, repeat, hold one another, match nothing or most prompts.
const Phrases walkedSearches[] = {
    {"\"fix\""},
    {"\"fix\"", "\"parser\""},
    {"\"fix the parser\""},
    {"\"ase\""},
    {"\"migration\""},
    {"\"nothing like it\""},
    {"\"fix\"", "\"fix\""},
    {"\"the\"", "\"cache\"", "\"error\""},
    {"\"fixture\""},
};

TEST(PromptRankingTest, AWalkSplitAcrossReadersGivesExactlyTheMatchesOfOne) {
    corvane::testing::TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "prompts.sqlite");
    // Row ids far apart: the walk spans enough of them to be split.
    writePromptsOfManyLengths(database, 97);
    database.writer.read([&](SQLiteConnection &db) {
        database.writer.readBeside(3, [&](const std::vector<SQLiteConnection *> &beside) {
            ASSERT_EQ(beside.size(), 3u);
            for (const auto &phrases : walkedSearches) {
                for (std::int64_t count : {1, 64, 100000}) {
                    const std::string expression = expressionOf(phrases);
                    SCOPED_TRACE(expression + " " + std::to_string(count));
                    EXPECT_EQ(byRanking(db, phrases, count, beside),
                              bySQLite(db, expression, count));
                }
            }
            EXPECT_THROW(byRanking(db, {"\"unfinished"}, 5, beside), DatabaseError);

            // A walk stopped on the caller's connection fails whole, and stops the others: the
            // next walk over the same connections is whole again. The stop lets the few small
            // statements before the walk through.
            int steps = 0;
            sqlite3_progress_handler(
                db.handle(), 10,
                [](void *count) -> int { return ++*static_cast<int *>(count) > 30 ? 1 : 0; },
                &steps);
            EXPECT_THROW(byRanking(db, {"\"the\""}, 10, beside), DatabaseError);
            EXPECT_GT(steps, 30);
            sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
            EXPECT_EQ(byRanking(db, {"\"the\""}, 10, beside), bySQLite(db, "\"the\"", 10));
        });
    });
}

// Prompts written over many transactions (so many segments, in a database whose upkeep is held:
// it would merge them in the pauses a busy machine makes between the writes), row ids far apart (so
// walks split, one prompt on the first bound of a walk split in four), words that begin few terms
// of the suffix index and words that begin hundreds, and prompts deleted since, one word among them
// found in deleted prompts alone.
void writePromptsInManySegments(CorvaneDatabase &database) {
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
    });
    const char *words[] = {"data",   "database",  "databases",    "dataset",    "update",
                           "parser", "migration", "premigration", "migrations", "fix"};
    std::mt19937 random(3);
    int seq = 0;
    for (int batch = 0; batch < 10; ++batch) {
        database.writer.write([&](SQLiteConnection &db) {
            auto insert = db.prepare("INSERT INTO session_queries (id, session_id, seq, text, "
                                     "text_folded) VALUES (?, 1, ?, ?, ?)");
            for (int n = 0; n < 300; ++n, ++seq) {
                std::string text;
                for (int word = 0; word < 1 + static_cast<int>(random() % 12); ++word) {
                    if (random() % 3) {
                        text += words[random() % std::size(words)];
                    } else {
                        text += "pre";
                        for (int letter = 0; letter < 3; ++letter)
                            text += static_cast<char>('a' + random() % 26);
                    }
                    text += ' ';
                }
                if (seq % 11 == 0)
                    text += "datumzz";
                // Found in the last stretch of row ids alone, so that the other parts of a
                // split walk find none.
                if (batch == 9 && n % 50 == 7)
                    text += "zq9 lastword";
                insert.bindAll(1 + seq * 37, seq, text, text);
                insert.execute();
            }
            for (const char *table : {"queries_fts", "queries_suffix_fts"})
                db.execute(std::string("INSERT INTO ") + table +
                               " (rowid, text_folded) SELECT id, text_folded FROM session_queries "
                               "WHERE seq >= ?",
                           seq - 300);
        });
    }
    database.writer.write([](SQLiteConnection &db) {
        // The ids run from 1 to 110,964: four parts split them at 27,742.
        db.execute("INSERT INTO session_queries (id, session_id, seq, text, text_folded) "
                   "VALUES (27742, 1, 5000, 'fix data zq9', 'fix data zq9')");
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            db.execute(std::string("INSERT INTO ") + table +
                       " (rowid, text_folded) VALUES (27742, 'fix data zq9')");
        db.execute("DELETE FROM session_queries WHERE seq % 11 = 0");
        promptSizeTable::record(
            db, *db.fetchValue<std::string>("SELECT json_group_array(id) FROM session_queries"));
    });
}

// Ranks `searches` alone and split across three readers beside, each as bm25 does.
void expectRankedAsBm25(CorvaneDatabase &database, const std::vector<Phrases> &searches) {
    database.writer.read([&](SQLiteConnection &db) {
        database.writer.readBeside(3, [&](const std::vector<SQLiteConnection *> &beside) {
            ASSERT_EQ(beside.size(), 3u);
            for (const auto &phrases : searches) {
                for (std::int64_t count : {1, 64, 100000}) {
                    const std::string expression = expressionOf(phrases);
                    SCOPED_TRACE(expression + " " + std::to_string(count));
                    const auto expected = bySQLite(db, expression, count);
                    EXPECT_EQ(byRanking(db, phrases, count), expected);
                    EXPECT_EQ(byRanking(db, phrases, count, beside), expected);
                }
            }
        });
    });
}

TEST(PromptRankingTest, ASplitWalkTakesEveryPromptOnceAtItsBoundsAndWherePartsFindNone) {
    corvane::testing::TemporaryFolder folder;
    auto database =
        CorvaneDatabase::open(folder / "prompts.sqlite", WalCheckpointer::UpkeepStart::held);
    writePromptsInManySegments(database);
    database.writer.read([&](SQLiteConnection &db) {
        // The prompt on the bound matches, and so do the rare phrase's last-part prompts.
        EXPECT_EQ(bySQLite(db, "\"zq9\"", 100).size(), 7u);
        EXPECT_GT(bySQLite(db, "\"fix\"", 100000).size(), 500u);
    });
    expectRankedAsBm25(database, {{"\"fix\""}, {"\"ata\""}, {"\"zq9\""}, {"\"zq9\"", "\"fix\""}});
}

TEST(PromptRankingTest, WordsWalkedAsTheTermsTheyBeginRankAsTheTrigramsDo) {
    corvane::testing::TemporaryFolder folder;
    auto database =
        CorvaneDatabase::open(folder / "prompts.sqlite", WalCheckpointer::UpkeepStart::held);
    writePromptsInManySegments(database);
    // Words that begin one term or several, inside longer words, typed with capitals, that
    // begin hundreds of terms, begin a term only deleted prompts held, or begin none, alone and
    // beside others.
    const std::vector<Phrases> searches = {
        {"\"data\""},
        {"\"database\""},
        {"\"migration\""},
        {"\"igration\""},
        {"\"data\"", "\"parser\""},
        {"\"Data\""},
        {"\"DATASET\""},
        {"\"prea\""},
        {"\"preab\""},
        {"\"preabc\""},
        {"\"datumzz\""},
        {"\"nothingword\""},
        {"\"data\"", "\"nothingword\""},
        {"\"data\"", "\"data\""},
        {"\"migration\"", "\"premigration\"", "\"update\""},
        {"\"lastword\""},
    };
    database.writer.read([&](SQLiteConnection &db) {
        EXPECT_GT(db.fetchValue<int>("SELECT count(DISTINCT segid) FROM queries_suffix_fts_idx")
                      .value_or(0),
                  3);
        EXPECT_TRUE(bySQLite(db, "\"datumzz\"", 10).empty());
        EXPECT_GT(bySQLite(db, "\"data\"", 100000).size(), 1000u);
    });
    expectRankedAsBm25(database, searches);
}

TEST(PromptRankingTest, ReadersThatSeeOtherPromptsTakeNoPartInTheWalk) {
    corvane::testing::TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "prompts.sqlite");
    writePromptsOfManyLengths(database, 97);
    database.writer.readBeside(3, [&](const std::vector<SQLiteConnection *> &beside) {
        ASSERT_EQ(beside.size(), 3u);
        // Their snapshots begin before the best prompts of all arrive, at the end of the ids.
        for (SQLiteConnection *reader : beside)
            reader->fetchValue<int>("SELECT count(*) FROM queries_fts");
        database.writer.write([](SQLiteConnection &db) {
            for (int n = 0; n < 20; ++n) {
                db.execute("INSERT INTO session_queries (id, session_id, seq, text, text_folded) "
                           "VALUES (?, 1, ?, 'fix fix', 'fix fix')",
                           400'000 + n, 5000 + n);
                db.execute("INSERT INTO queries_fts (rowid, text_folded) VALUES (?, 'fix fix')",
                           400'000 + n);
            }
        });
        database.writer.read([&](SQLiteConnection &db) {
            const auto all = bySQLite(db, "\"fix\"", 100000);
            ASSERT_TRUE(std::any_of(all.begin(), all.end(),
                                    [](const auto &match) { return match.first >= 400'000; }));
            EXPECT_EQ(byRanking(db, {"\"fix\""}, 100000, beside), all);
            EXPECT_EQ(byRanking(db, {"\"fix\""}, 30, beside), bySQLite(db, "\"fix\"", 30));

            // Readers that began before the change are told apart from one that began after.
            EXPECT_TRUE(promptRanking::seeingSameIndex(db, beside).empty());
            database.writer.readBeside(1, [&](const std::vector<SQLiteConnection *> &fresh) {
                ASSERT_EQ(fresh.size(), 1u);
                std::vector<SQLiteConnection *> mixed{beside[0], fresh[0], beside[1]};
                EXPECT_EQ(promptRanking::seeingSameIndex(db, mixed), fresh);
            });
        });
    });
}

TEST(PromptRankingTest, AnExpressionFullTextCannotReadFailsAsTheDatabaseSays) {
    auto database = promptsOfManyLengths();
    database.writer.read([&](SQLiteConnection &db) {
        EXPECT_THROW(byRanking(db, {"\"unfinished"}, 5), DatabaseError);
        // Not one phrase: the ranking would weigh phrases it was not given.
        EXPECT_THROW(byRanking(db, {"\"fix\" OR \"parser\""}, 5), DatabaseError);
    });
}

// Prompts as the store folds them, with accents, capitals, scripts without spaces, words joined
// by punctuation, words inside longer words and words longer than the suffix index keeps, each
// several times among filler of many lengths so that ranking has ties and bounds to get right.
CorvaneDatabase foldedPrompts() {
    auto database = CorvaneDatabase::inMemory();
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
        const char *texts[] = {
            "Fix the parser's prefix handling",
            "Préfixe: café naïve résumé",
            "ÉCOLE Straße and the CAFÉ",
            "日本語のテキストを検索する",
            "日本語のテキストを検索する日本語のテキストを検索する",
            "aaaa aaa aaaaaa",
            "snake_case_identifier and kebab-case-name",
            "SessionStoreSearchTwoWordsAfterACommit fails",
            "path/to/file.cpp:42 — error in parser.cpp",
            "emoji 👍🏽 thumbs ok",
            "quotes \"fix\" and 'fix' and fix* and NEAR(fix parser)",
            "données de la base de données",
            "tab\tseparated\nlines\r\nwith crlf",
            "x",
            "ab",
            "ident123 ident1234 item7 v2 x86_64 file42.txt",
        };
        const char *filler[] = {"the", "now", "please", "and", "then", "check", "it"};
        std::mt19937 random(11);
        std::uniform_int_distribution<std::size_t> word(0, std::size(filler) - 1);
        std::geometric_distribution<int> extra(0.2);
        auto insert = db.prepare("INSERT INTO session_queries (session_id, seq, text, text_folded) "
                                 "VALUES (1, ?, ?, ?)");
        int seq = 0;
        for (int round = 0; round < 12; ++round) {
            for (const char *text : texts) {
                std::string written = text;
                for (int more = round == 0 ? 0 : extra(random); more > 0; --more)
                    written = (random() % 2 ? written + " " : " " + written) + filler[word(random)];
                insert.bindAll(seq++, written, SearchText::fold(written));
                insert.execute();
            }
        }
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            db.execute(std::string("INSERT INTO ") + table +
                       " (rowid, text_folded) SELECT id, text_folded FROM session_queries");
        promptSizeTable::record(
            db, *db.fetchValue<std::string>("SELECT json_group_array(id) FROM session_queries"));
    });
    return database;
}

TEST(PromptRankingTest, TypedTextFindsAndRanksThePromptsTheTrigramsDo) {
    auto database = foldedPrompts();
    // Whole words, pieces inside words, accents and capitals typed or not, scripts without
    // spaces, a term longer than a suffix token, and text that looks like query syntax.
    const char *typed[] = {"fix",
                           "refix",
                           "parser",
                           "fix parser",
                           "cafe",
                           "CAFÉ",
                           "resume",
                           "ecole",
                           "strasse",
                           "語のテ",
                           "検索する",
                           "日本語のテキストを検索する日本語",
                           "aaa",
                           "aaaa",
                           "case",
                           "snake case",
                           "kebab",
                           "sessionstoresearchtwowords",
                           "storesearch",
                           "cpp error",
                           "thumbs",
                           "\"fix\" OR \"parser\"",
                           "NEAR(fix parser)",
                           "fix*",
                           "text_folded:fix",
                           "données base",
                           "crlf lines",
                           "separated",
                           "ident123",
                           "ident",
                           "dent",
                           "item",
                           "file42",
                           "nothing"};
    database.writer.read([&](SQLiteConnection &db) {
        for (const char *text : typed) {
            auto query = SearchQuery::make(text, Date());
            ASSERT_FALSE(query.trigramPhrases().empty()) << text;
            for (std::int64_t count : {1, 5, 1000}) {
                SCOPED_TRACE(std::string(text) + " " + std::to_string(count));
                EXPECT_EQ(byRanking(db, query.trigramPhrases(), count),
                          bySQLite(db, query.trigramExpression(), count));
            }
        }
        // The fixture finds what it means to: pieces inside words, and across accents.
        EXPECT_EQ(byRanking(db, SearchQuery::make("refix", Date()).trigramPhrases(), 100).size(),
                  24u);
        EXPECT_EQ(byRanking(db, SearchQuery::make("cafe", Date()).trigramPhrases(), 100).size(),
                  24u);
    });
}

} // namespace
