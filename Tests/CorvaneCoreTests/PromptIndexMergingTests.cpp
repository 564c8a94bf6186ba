// The writer's upkeep: the prompts' full-text tables are merged down once writes pause, the
// short pauses between writes that go on included, and into one piece once they settle where
// that pays; a write that comes meanwhile waits for one step at most. The writes themselves merge
// nothing, until they come too close together for the pauses to keep up: then each pays a share
// after its commit. The checkpointer's pauses are stepped on a manual clock.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/PromptIndexMerging.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/WalCheckpointer.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// Writes `rows` prompts again (those `writePrompts` numbered from `first`) under new ids, as a
// transcript read again does: the old rows are deleted from both tables, their entries left where
// they are until a merge drops them, and the new ones added after them, in one piece.
void writePromptsAgain(const DatabasePool &pool, int from, int to, int rows,
                       const std::string &words, int first = 0) {
    const auto textOf = [&](int row) {
        return "please fix the parser " + std::to_string((first + row) % 7) + " " + words + " " +
               std::to_string(first + row);
    };
    pool.write([&](SQLiteConnection &db) {
        for (const char *table : {"queries_fts", "queries_suffix_fts"}) {
            const std::string name(table);
            for (int row = 0; row < rows; ++row)
                db.execute("INSERT INTO " + name + " (" + name +
                               ", rowid, text_folded) VALUES ('delete', ?, ?)",
                           from + row, textOf(row));
            for (int row = 0; row < rows; ++row)
                db.execute("INSERT INTO " + name + " (rowid, text_folded) VALUES (?, ?)", to + row,
                           textOf(row));
        }
    });
}

std::int64_t pagesOf(const DatabasePool &pool, const std::string &table) {
    return pool.read([&](SQLiteConnection &db) {
        return db.fetchValue<std::int64_t>("SELECT count(*) FROM " + table + "_data").value();
    });
}

// Runs the upkeep's steps for `pause` on the writer until they find nothing more.
void mergeUntilDone(const DatabasePool &pool, WalCheckpointer::Pause pause,
                    const promptIndexMerging::WholeMerging &whole = {}) {
    for (int step = 0; step < 100'000; ++step) {
        if (!pool.write([&](SQLiteConnection &db) {
                return promptIndexMerging::mergeStep(db, pause, whole);
            }))
            return;
    }
    FAIL() << "the steps never ended";
}

promptIndexMerging::Pieces piecesOf(const DatabasePool &pool, const std::string &table) {
    const auto record = pool.read([&](SQLiteConnection &db) {
        return db.fetchValue<Bytes>("SELECT block FROM " + table + "_data WHERE id = 10");
    });
    const auto pieces = record ? promptIndexMerging::piecesOf(*record) : std::nullopt;
    EXPECT_TRUE(pieces) << table << "'s structure record was not read";
    return pieces.value_or(promptIndexMerging::Pieces{});
}

DatabasePool withoutUpkeep(const std::filesystem::path &file) {
    auto configuration = CorvaneDatabase::configuration();
    configuration.upkeepStep = nullptr;
    configuration.upkeepOwed = nullptr;
    auto pool = DatabasePool::open(file, configuration);
    CorvaneDatabase::migrator().migrate(pool);
    return pool;
}

// A checkpointer over an empty database in `folder` whose pauses pass on `clock` alone.
WalCheckpointer
steppedCheckpointer(const corvane::testing::TemporaryFolder &folder,
                    std::shared_ptr<ManualClock> clock, WalCheckpointer::Timing timing,
                    WalCheckpointer::Upkeep upkeep,
                    WalCheckpointer::UpkeepStart start = WalCheckpointer::UpkeepStart::atOnce) {
    const auto file = folder / "log.sqlite";
    SQLiteConnection::open(file.string(), SQLiteConnection::OpenMode::readWriteCreate)
        ->fetchValue<std::string>("PRAGMA journal_mode = WAL");
    return WalCheckpointer(
        [file] {
            return SQLiteConnection::open(file.string(),
                                          SQLiteConnection::OpenMode::readWriteCreate);
        },
        [] {}, timing, std::move(upkeep), std::move(clock), start);
}

std::size_t levelZeroPiecesOf(const DatabasePool &pool, const std::string &table) {
    const auto record = pool.read([&](SQLiteConnection &db) {
        return db.fetchValue<Bytes>("SELECT block FROM " + table + "_data WHERE id = 10");
    });
    const auto levels = record ? promptIndexMerging::levelsOf(*record) : std::nullopt;
    EXPECT_TRUE(levels) << table << "'s structure record was not read";
    return levels && !levels->empty() ? levels->front().pieces.size() : 0;
}

// Moves the clock on by `by` and waits until the checkpointer, woken by it, sleeps again: what
// was due by then is done.
[[nodiscard]] bool stepBy(ManualClock &clock, std::chrono::milliseconds by) {
    const auto slept = clock.sleepsStarted();
    clock.advance(by);
    return eventually([&] { return clock.sleepsStarted() > slept; });
}

// Runs `tell` (a commit told to the checkpointer) and waits until the checkpointer sleeps for
// the pause it set.
[[nodiscard]] bool toldAndAsleep(ManualClock &clock, const std::function<void()> &tell) {
    const auto slept = clock.sleepsStarted();
    tell();
    return eventually([&] { return clock.sleepsStarted() > slept; });
}

} // namespace

// A write's cost stays the same however many pieces the tables hold: the writes leave every
// piece they make to the upkeep (here there is none), until a level holds 64 of them.
TEST(PromptIndexMerging, TheWritesMergeNoPiecesOfThePromptTables) {
    corvane::testing::TemporaryFolder folder;
    auto pool = withoutUpkeep(folder / "corvane.sqlite");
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
// the upkeep steps run in those pauses, also once it had caught up after the pause before.
TEST(PromptIndexMerging, TheUpkeepRunsInTheShortPausesBetweenWritesThatGoOn) {
    corvane::testing::TemporaryFolder folder;
    auto clock = std::make_shared<ManualClock>();
    std::atomic<int> steps = 0;
    // One step does a pause's work.
    auto checkpointer =
        steppedCheckpointer(folder, clock, {1h, 1h, 10ms}, [&](WalCheckpointer::Pause) {
            ++steps;
            return WalCheckpointer::Step::done;
        });
    for (int cycle = 1; cycle <= 20; ++cycle) {
        ASSERT_TRUE(toldAndAsleep(*clock, [&] {
            checkpointer.writing();
            checkpointer.committed();
        }));
        clock->advance(10ms);
        ASSERT_TRUE(eventually([&] { return steps == cycle; }))
            << "the steps waited for the writes to end, at cycle " << cycle;
    }
}

// Writes that leave the pauses no time (the upkeep in them never runs here) still keep level 0
// far from the 64 pieces at which FTS5 merges it whole inside a write: once it holds
// `piecesBehind`, each write pays a share after its commit, and the searches find every row. A
// write that adds no prompts pays nothing.
TEST(PromptIndexMerging, WritesThatLeaveNoPauseMergeAShareOnceLevelZeroFallsBehind) {
    corvane::testing::TemporaryFolder folder;
    auto configuration = CorvaneDatabase::configuration();
    configuration.clock = std::make_shared<ManualClock>();
    configuration.checkpointTiming = {1h, 1h, 1h};
    auto pool = DatabasePool::open(folder / "corvane.sqlite", configuration);
    CorvaneDatabase::migrator().migrate(pool);

    const int commits = 60;
    std::size_t most = 0;
    for (int round = 0; round < commits; ++round) {
        writePrompts(pool, round * 1000, 300,
                     "and the migration of round " + std::to_string(round * 7919));
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            most = std::max(most, levelZeroPiecesOf(pool, table));
    }
    EXPECT_GE(most, promptIndexMerging::piecesBehind) << "merged before falling behind";
    EXPECT_LE(most, promptIndexMerging::piecesBehind + 4) << "level 0 kept growing";
    EXPECT_EQ(matchesOf(pool, "queries_fts", "\"fix\""), commits * 300);
    EXPECT_EQ(matchesOf(pool, "queries_suffix_fts", "migration"), commits * 300);

    // Behind again, a write elsewhere leaves the pieces as they are.
    while (levelZeroPiecesOf(pool, "queries_fts") < promptIndexMerging::piecesBehind)
        writePrompts(pool, 100'000 + most++ * 1000, 300, "and more");
    const auto structures = [&] {
        return pool.read([](SQLiteConnection &db) {
            return db.fetchValues<Bytes>("SELECT block FROM queries_fts_data WHERE id = 10 "
                                         "UNION ALL "
                                         "SELECT block FROM queries_suffix_fts_data WHERE id = 10");
        });
    };
    const auto before = structures();
    pool.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO ui_state (key, json) VALUES ('elsewhere', '1')");
    });
    EXPECT_EQ(structures(), before);
}

// Start-up holds the upkeep in the pauses until its first list and first index pass are done:
// pauses pass and nothing runs, and once allowed the step owed runs at once. (The copy's
// connection fails here, so that the checkpointer's thread ends each pass waiting on the clock
// to try again.)
TEST(PromptIndexMerging, AHeldUpkeepRunsOnlyOnceAllowed) {
    auto clock = std::make_shared<ManualClock>();
    std::atomic<int> steps = 0;
    WalCheckpointer checkpointer(
        []() -> std::unique_ptr<SQLiteConnection> { throw std::runtime_error("busy"); }, [] {},
        {300ms, 1h, 10ms},
        [&](WalCheckpointer::Pause) {
            ++steps;
            return WalCheckpointer::Step::done;
        },
        clock, WalCheckpointer::UpkeepStart::held);
    ASSERT_TRUE(toldAndAsleep(*clock, [&] { checkpointer.committed(); }));
    // Past the brief and the settled pause: the copy is all that was tried.
    ASSERT_TRUE(stepBy(*clock, 300ms));
    EXPECT_EQ(steps, 0);

    checkpointer.allowUpkeep();
    EXPECT_TRUE(eventually([&] { return steps == 1; }));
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
    auto clock = std::make_shared<ManualClock>();
    std::atomic<int> steps = 0;
    std::atomic<int> owed = 1'000'000;
    // The fifth step is under way while a write begins.
    std::promise<void> fifthBegun, fifthMayEnd;
    auto mayEnd = fifthMayEnd.get_future();
    auto checkpointer =
        steppedCheckpointer(folder, clock, {1s, 5s, 200ms}, [&](WalCheckpointer::Pause) {
            if (++steps == 5) {
                fifthBegun.set_value();
                mayEnd.wait();
            }
            return --owed > 0 ? WalCheckpointer::Step::more : WalCheckpointer::Step::done;
        });

    // Nothing was written: nothing to keep up.
    clock->advance(1h);
    EXPECT_EQ(steps, 0);

    ASSERT_TRUE(toldAndAsleep(*clock, [&] { checkpointer.committed(); }));
    clock->advance(200ms);
    fifthBegun.get_future().wait();
    // A write begins: the step under way ends, and no other follows while writes go on (the
    // pause the upkeep waits for is far longer than the gaps between these writes).
    ASSERT_TRUE(toldAndAsleep(*clock, [&] {
        checkpointer.writing();
        fifthMayEnd.set_value();
    }));
    for (int i = 0; i < 10; ++i) {
        clock->advance(5ms);
        checkpointer.writing();
    }
    EXPECT_EQ(steps, 5) << "only the step under way may end";

    // Writes paused: the upkeep picks up, and ends once nothing more is owed.
    owed = 3;
    ASSERT_TRUE(stepBy(*clock, 200ms));
    EXPECT_LE(owed, 0);
    EXPECT_EQ(steps, 8);
}

// The same prompts written again leave a piece as large as the first beside it, which the levels
// (four pieces a merge) leave alone: once the writes settle, the table is merged into one piece,
// the deleted rows dropped. A few prompts added to a large table are left to the levels, so that
// the whole table is not written again for them, and so is a small table (the bound on the pages
// beside the largest, lowered here to the size of these tables, keeps such merges rare).
TEST(PromptIndexMerging, OnceWritesSettleATableWrittenAgainIsMergedIntoOnePiece) {
    struct Case {
        const char *name;
        WalCheckpointer::Pause pause;
        int rowsAgain;
        promptIndexMerging::WholeMerging whole;
        int pieces;
    };
    const promptIndexMerging::WholeMerging small{16, 1000};
    const Case cases[] = {
        {"all again, a brief pause", WalCheckpointer::Pause::brief, 2000, small, 2},
        {"all again, settled", WalCheckpointer::Pause::settled, 2000, small, 1},
        {"a few again, settled", WalCheckpointer::Pause::settled, 20, small, 2},
        {"all again, settled, a table under the bound",
         WalCheckpointer::Pause::settled,
         2000,
         {},
         2},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        corvane::testing::TemporaryFolder folder;
        auto pool = withoutUpkeep(folder / "corvane.sqlite");
        writePrompts(pool, 0, 2000, "and the migration");
        const auto pagesOnce = pagesOf(pool, "queries_fts");
        const int fixes = matchesOf(pool, "queries_fts", "\"fix\"");
        const int migrations = matchesOf(pool, "queries_suffix_fts", "migration");
        writePromptsAgain(pool, 0, 10'000, each.rowsAgain, "and the migration");

        mergeUntilDone(pool, each.pause, each.whole);
        for (const char *table : {"queries_fts", "queries_suffix_fts"}) {
            EXPECT_EQ(segmentsOf(pool, table), each.pieces) << table;
            EXPECT_EQ(piecesOf(pool, table).count, static_cast<std::uint64_t>(each.pieces))
                << table;
        }
        EXPECT_EQ(matchesOf(pool, "queries_fts", "\"fix\""), fixes);
        EXPECT_EQ(matchesOf(pool, "queries_suffix_fts", "migration"), migrations);
        if (each.pieces == 1) {
            EXPECT_LE(pagesOf(pool, "queries_fts"), pagesOnce + pagesOnce / 10)
                << "the deleted rows were kept";
        }
    }
}

// A merge of a whole table puts its piece two levels above its last, and the levels never come
// down: a table whose quarter is written again and again stops being merged whole short of the
// bound, and still reads.
TEST(PromptIndexMerging, MergingATableWholeStopsShortOfTheLevelsBound) {
    corvane::testing::TemporaryFolder folder;
    auto pool = withoutUpkeep(folder / "corvane.sqlite");
    const promptIndexMerging::WholeMerging whole{1, 12};
    const int rows = 600, again = 150, perCommit = 30;
    writePrompts(pool, 0, rows, "and the migration");
    std::uint64_t mostLevels = 0;
    for (int pass = 1; pass <= 10; ++pass) {
        // In commits of a few prompts each, as an index's cycles write them.
        for (int part = 0; part < again; part += perCommit)
            writePromptsAgain(pool, (pass - 1) * 10'000 + part, pass * 10'000 + part, perCommit,
                              "and the migration", part);
        mergeUntilDone(pool, WalCheckpointer::Pause::settled, whole);
        for (const char *table : {"queries_fts", "queries_suffix_fts"}) {
            const auto pieces = piecesOf(pool, table);
            EXPECT_LE(pieces.levels, whole.mostLevels) << table << " after pass " << pass;
            mostLevels = std::max(mostLevels, pieces.levels);
        }
        if (pass == 2) {
            EXPECT_EQ(segmentsOf(pool, "queries_fts"), 1) << "not merged whole";
        }
    }
    EXPECT_GT(mostLevels, whole.mostLevels - 2) << "the bound was never met";
    EXPECT_GT(segmentsOf(pool, "queries_fts"), 1) << "merged whole past the bound";
    EXPECT_EQ(matchesOf(pool, "queries_fts", "\"fix\""), rows);
    EXPECT_EQ(matchesOf(pool, "queries_suffix_fts", "migration"), rows);
}

// A structure record is read only in the form SQLite 3.40 writes: any other is left alone.
TEST(PromptIndexMerging, AStructureRecordIsReadInSQLitesFormOrNotAtAll) {
    // Cookie; 2 levels, 3 pieces, 5 writes; level 0: none merging, pieces 1 (pages 1-4) and 2
    // (page 1); level 1: piece 3, pages 1-300 (a varint of two bytes).
    const Bytes sound{0, 0, 0, 7, 2, 3, 5, 0, 2, 1, 1, 4, 2, 1, 1, 0, 1, 3, 1, 0x82, 0x2c};
    const auto changed = [&](std::size_t at, std::uint8_t byte) {
        Bytes record = sound;
        record[at] = byte;
        return record;
    };
    const auto piecesIn = [](const Bytes &record) { return promptIndexMerging::piecesOf(record); };

    const auto read = piecesIn(sound);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->levels, 2u);
    EXPECT_EQ(read->count, 3u);
    EXPECT_EQ(read->pages, 305u);
    EXPECT_EQ(read->largestPages, 300u);

    Bytes later = sound;
    later.insert(later.begin() + 4, {0xff, 0x00, 0x00, 0x01});
    Bytes longer = sound;
    longer.push_back(0);
    struct Case {
        const char *name;
        Bytes record;
    };
    const Case unread[] = {
        {"the later form", later},
        {"bytes left over", longer},
        {"cut short", Bytes(sound.begin(), sound.end() - 1)},
        {"only the cookie", Bytes(sound.begin(), sound.begin() + 4)},
        {"a merge under way", changed(7, 1)},
        {"more pieces counted than listed", changed(5, 4)},
        {"fewer pieces counted than listed", changed(5, 2)},
        {"a piece ending before it begins", changed(11, 0)},
        {"a piece beginning at page 0", changed(10, 0)},
        {"levels past FTS5's bound", changed(4, 0xff)},
    };
    for (const auto &each : unread)
        EXPECT_FALSE(piecesIn(each.record)) << each.name;

    // And FTS5's own: a piece for each commit.
    corvane::testing::TemporaryFolder folder;
    auto pool = withoutUpkeep(folder / "corvane.sqlite");
    for (int commit = 0; commit < 3; ++commit)
        writePrompts(pool, commit * 1000, 500, "and the migration");
    for (const char *table : {"queries_fts", "queries_suffix_fts"}) {
        const auto pieces = piecesOf(pool, table);
        EXPECT_EQ(pieces.count, static_cast<std::uint64_t>(segmentsOf(pool, table))) << table;
        EXPECT_GT(pieces.largestPages, 1u) << table;
        EXPECT_LT(pieces.pages, static_cast<std::uint64_t>(pagesOf(pool, table))) << table;
    }
}

// The upkeep is told the writes settled once they have paused for the copy's pause, not before,
// and it runs so once for each run of writes: a write during the settled step starts the next
// run, whose settled pause comes a whole pause after it. So too when a copy beside the writes
// took the log just before the pause, which leaves none owed for it.
TEST(PromptIndexMerging, TheUpkeepIsToldTheWritesSettledOnceAfterEachRunOfThem) {
    struct Case {
        const char *name;
        WalCheckpointer::Timing timing;
        // After a commit, the moments before the settled pause at which the checkpointer works.
        std::vector<std::chrono::milliseconds> before;
    };
    const Case cases[] = {
        {"the copy waits for the pause", {300ms, 1h, 10ms}, {10ms}},
        {"a copy beside the writes comes first", {300ms, 100ms, 10ms}, {10ms, 100ms}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        corvane::testing::TemporaryFolder folder;
        auto clock = std::make_shared<ManualClock>();
        std::atomic<int> brief = 0;
        std::atomic<int> settled = 0;
        std::vector<Date> settledAt;
        std::atomic<WalCheckpointer *> self = nullptr;
        auto checkpointer =
            steppedCheckpointer(folder, clock, each.timing, [&](WalCheckpointer::Pause pause) {
                if (pause == WalCheckpointer::Pause::brief) {
                    ++brief;
                    return WalCheckpointer::Step::done;
                }
                settledAt.push_back(clock->now());
                // The next run's first write.
                if (++settled == 1)
                    self.load()->committed();
                return WalCheckpointer::Step::done;
            });
        self = &checkpointer;
        const Date firstCommittedAt = clock->now();
        ASSERT_TRUE(toldAndAsleep(*clock, [&] { checkpointer.committed(); }));
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            std::chrono::milliseconds at{0};
            for (const auto moment : each.before) {
                ASSERT_TRUE(stepBy(*clock, moment - at));
                at = moment;
                EXPECT_EQ(settled, run - 1) << "told settled before the pause";
            }
            EXPECT_EQ(brief, run) << "the brief pause came first";
            if (run == 1) {
                // The settled step's write leaves the next run's pause to wait for.
                ASSERT_TRUE(stepBy(*clock, each.timing.quiet - at));
            } else {
                clock->advance(each.timing.quiet - at);
                ASSERT_TRUE(eventually([&] { return settled == 2; }));
            }
            EXPECT_EQ(settled, run) << "not settled once for this run of writes";
        }
        ASSERT_EQ(settledAt.size(), 2u);
        EXPECT_GE(settledAt[0] - firstCommittedAt, each.timing.quiet);
        EXPECT_GE(settledAt[1] - settledAt[0], each.timing.quiet);
    }
}
