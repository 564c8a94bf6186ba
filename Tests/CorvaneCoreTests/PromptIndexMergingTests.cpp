// The writer's upkeep: the prompts' full-text tables are merged down once writes pause, the
// short pauses between writes that go on included, and a write that comes meanwhile waits for
// one step at most. The writes themselves merge nothing.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/WalCheckpointer.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::eventually;
using namespace std::chrono_literals;

namespace {

int segmentsOf(const DatabasePool &pool, const std::string &table) {
    return pool.read([&](SQLiteConnection &db) {
        return db.fetchValue<int>("SELECT count(DISTINCT segid) FROM " + table + "_idx").value();
    });
}

int matchesOf(const DatabasePool &pool, const std::string &table, const std::string &words) {
    return pool.read([&](SQLiteConnection &db) {
        return db
            .fetchValue<int>("SELECT count(*) FROM " + table + " WHERE " + table + " MATCH ?",
                             words)
            .value();
    });
}

// The application's database with a short pause, so that the upkeep starts soon after the
// last write.
DatabasePool quicklyKeptUp(const std::filesystem::path &file) {
    auto configuration = CorvaneDatabase::configuration();
    configuration.checkpointTiming = {20ms, 500ms};
    auto pool = DatabasePool::open(file, configuration);
    CorvaneDatabase::migrator().migrate(pool);
    return pool;
}

// One commit of `rows` prompts into both tables, numbered from `first`, as an index cycle
// writes them.
void writePrompts(const DatabasePool &pool, int first, int rows, const std::string &words) {
    pool.write([&](SQLiteConnection &db) {
        for (int row = first; row < first + rows; ++row) {
            const std::string text = "please fix the parser " + std::to_string(row % 7) + " " +
                                     words + " " + std::to_string(row);
            for (const char *table : {"queries_fts", "queries_suffix_fts"})
                db.execute(std::string("INSERT OR REPLACE INTO ") + table +
                               " (rowid, text_folded) VALUES (?, ?)",
                           row, text);
        }
    });
}

} // namespace

// A write's cost stays the same however many pieces the tables hold: the writes leave every
// piece they make to the upkeep (here there is none), until a level holds 64 of them.
TEST(PromptIndexMerging, TheWritesMergeNoPiecesOfThePromptTables) {
    corvane::testing::TemporaryFolder folder;
    auto configuration = CorvaneDatabase::configuration();
    configuration.upkeepStep = nullptr;
    auto pool = DatabasePool::open(folder / "corvane.sqlite", configuration);
    CorvaneDatabase::migrator().migrate(pool);
    // Past the 32 pieces at which SQLite's writes would begin merging, with pages enough that
    // they would have written some of the merged piece by the last.
    const int commits = 48;
    for (int round = 0; round < commits; ++round)
        writePrompts(pool, round * 1000, 300,
                     "and the migration of round " + std::to_string(round * 7919));
    EXPECT_EQ(segmentsOf(pool, "queries_fts"), commits);
    EXPECT_EQ(segmentsOf(pool, "queries_suffix_fts"), commits);
    EXPECT_EQ(matchesOf(pool, "queries_fts", "\"fix\""), commits * 300);
}

// An index's cycles write with short pauses between them, never the long one the copy waits for:
// the upkeep steps run in those pauses.
TEST(PromptIndexMerging, TheUpkeepRunsInTheShortPausesBetweenWritesThatGoOn) {
    corvane::testing::TemporaryFolder folder;
    const auto file = folder / "log.sqlite";
    SQLiteConnection::open(file.string(), SQLiteConnection::OpenMode::readWriteCreate)
        ->fetchValue<std::string>("PRAGMA journal_mode = WAL");
    std::atomic<int> steps = 0;
    WalCheckpointer checkpointer(
        [&] {
            return SQLiteConnection::open(file.string(),
                                          SQLiteConnection::OpenMode::readWriteCreate);
        },
        [] {}, {1h, 1h, 10ms},
        [&] {
            ++steps;
            std::this_thread::sleep_for(1ms);
            return true;
        });
    for (int cycle = 0; cycle < 20; ++cycle) {
        checkpointer.writing();
        std::this_thread::sleep_for(2ms);
        checkpointer.committed();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(steps, 20) << "the steps waited for the writes to end";
}

TEST(PromptIndexMerging, ThePromptTablesAreMergedDownOnceWritesPauseAndSearchTheSame) {
    corvane::testing::TemporaryFolder folder;
    auto pool = quicklyKeptUp(folder / "corvane.sqlite");
    // Each commit adds a piece to each table, as every pass of the indexer does; the same rows
    // written again, as a transcript read again writes them.
    const int commits = 48;
    for (int round = 0; round < commits; ++round) {
        pool.write([&](SQLiteConnection &db) {
            for (int row = 1; row <= 40; ++row) {
                const std::string text = "please fix the parser " + std::to_string(row % 7) +
                                         " and the migration of round " + std::to_string(round);
                for (const char *table : {"queries_fts", "queries_suffix_fts"})
                    db.execute(std::string("INSERT OR REPLACE INTO ") + table +
                                   " (rowid, text_folded) VALUES (?, ?)",
                               round * 1000 + row, text);
            }
        });
    }
    const int fixesBefore = matchesOf(pool, "queries_fts", "\"fix\"");
    const int migrationsBefore = matchesOf(pool, "queries_suffix_fts", "migration");

    // Well below the pieces the writes made: a level holds fewer than four once merged.
    EXPECT_TRUE(eventually([&] {
        return segmentsOf(pool, "queries_fts") <= 6 && segmentsOf(pool, "queries_suffix_fts") <= 6;
    })) << "pieces left: "
        << segmentsOf(pool, "queries_fts") << " and " << segmentsOf(pool, "queries_suffix_fts");
    EXPECT_EQ(matchesOf(pool, "queries_fts", "\"fix\""), fixesBefore);
    EXPECT_EQ(matchesOf(pool, "queries_suffix_fts", "migration"), migrationsBefore);
    EXPECT_EQ(fixesBefore, commits * 40);
}

TEST(PromptIndexMerging, TheUpkeepGivesWayToAWriteAndPicksUpAtTheNextPause) {
    corvane::testing::TemporaryFolder folder;
    const auto file = folder / "log.sqlite";
    SQLiteConnection::open(file.string(), SQLiteConnection::OpenMode::readWriteCreate)
        ->fetchValue<std::string>("PRAGMA journal_mode = WAL");
    std::atomic<int> steps = 0;
    std::atomic<int> owed = 1'000'000;
    WalCheckpointer checkpointer(
        [&] {
            return SQLiteConnection::open(file.string(),
                                          SQLiteConnection::OpenMode::readWriteCreate);
        },
        [] {}, {200ms, 5s},
        [&] {
            ++steps;
            std::this_thread::sleep_for(1ms);
            return --owed > 0;
        });

    // Nothing was written: nothing to keep up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(steps, 0);

    checkpointer.committed();
    ASSERT_TRUE(eventually([&] { return steps > 5; }));
    // A write begins: the step under way ends, and no other follows while writes go on (the
    // pause the upkeep waits for is far longer than the gaps between these writes).
    checkpointer.writing();
    const int whileWriting = steps;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(5ms);
        checkpointer.writing();
    }
    EXPECT_LE(steps - whileWriting, 1) << "only the step under way may end";

    // Writes paused: the upkeep picks up, and ends once nothing more is owed.
    owed = 3;
    checkpointer.committed();
    ASSERT_TRUE(eventually([&] { return owed <= 0; }));
    const int done = steps;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(steps, done);
}
