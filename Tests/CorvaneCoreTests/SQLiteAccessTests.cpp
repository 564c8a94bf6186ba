#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/DatabasePool.h"
#include "CorvaneCore/Database/Migrator.h"
#include "DatabaseTestSupport.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/SmallDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <span>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::Collector;
using corvane::core::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

Date dateFrom(std::int64_t millisecondsSince1970) {
    return Date(std::chrono::milliseconds(millisecondsSince1970));
}

DatabasePool openPool(const TemporaryFolder &folder) {
    auto pool = DatabasePool::open(folder / "test.sqlite");
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                         "CREATE TABLE children (id INTEGER PRIMARY KEY,"
                         " parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE);"
                         "CREATE TABLE other (id INTEGER PRIMARY KEY, value TEXT);");
    });
    return pool;
}

int countRows(const DatabasePool &pool, const std::string &sql) {
    return pool.read([&](SQLiteConnection &db) { return *db.fetchValue<int>(sql); });
}

} // namespace

TEST(DatabaseDateTest, WritesMillisecondsInUTCAndReadsTheFormsSQLiteWrites) {
    EXPECT_EQ(databaseDate::text(dateFrom(0)), "1970-01-01 00:00:00.000");
    EXPECT_EQ(databaseDate::text(dateFrom(1'700'000'000'123)), "2023-11-14 22:13:20.123");
    // Before 1970 the parts still count forwards from midnight.
    EXPECT_EQ(databaseDate::text(dateFrom(-1)), "1969-12-31 23:59:59.999");
    // Finer than a millisecond is cut, not rounded.
    EXPECT_EQ(databaseDate::text(dateFrom(5) + std::chrono::microseconds(999)),
              "1970-01-01 00:00:00.005");

    const std::pair<const char *, std::optional<std::int64_t>> cases[] = {
        {"2023-11-14 22:13:20.123", 1'700'000'000'123},
        {"2023-11-14T22:13:20.1239Z", 1'700'000'000'123},
        {"2023-11-14 22:13:20", 1'700'000'000'000},
        {"2023-11-14 22:13", 1'699'999'980'000},
        {"2023-11-14", 1'699'920'000'000},
        {"1969-12-31 23:59:59.999", -1},
        {"2023-02-30 00:00:00", std::nullopt},
        {"2023-11-14 24:00:00", std::nullopt},
        {"2023-11-14 22:13:20.", std::nullopt},
        {"2023-11-14 22:13:20 ", std::nullopt},
        {"14/11/2023", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        auto parsed = databaseDate::parse(text);
        if (!expected) {
            EXPECT_FALSE(parsed) << text;
            continue;
        }
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(*parsed), dateFrom(*expected))
            << text;
    }
}

TEST(StatementTest, BindsAndReadsEveryKindOfValue) {
    TemporaryFolder folder;
    auto pool = DatabasePool::open(folder / "values.sqlite");
    auto at = dateFrom(1'700'000'000'123);
    // The text carries SQL syntax and an embedded NUL: bound values never become SQL.
    const std::string hostile("x'); DROP TABLE v; --\0tail", 26);
    pool.write([&](SQLiteConnection &db) {
        db.execute("CREATE TABLE v (i, r, t, b, empty_blob, d, n, flag)");
        db.execute("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?, ?)", std::int64_t(1) << 40, 2.5,
                   hostile, Bytes{0, 1, 255}, Bytes{}, at, std::optional<int>(), true);
    });
    pool.read([&](SQLiteConnection &db) {
        auto row = db.fetchOne("SELECT * FROM v");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->get<std::int64_t>(0), std::int64_t(1) << 40);
        EXPECT_EQ(row->get<double>("r"), 2.5);
        EXPECT_EQ(row->get<std::string>("T"), hostile);
        EXPECT_EQ(row->get<Bytes>("b"), (Bytes{0, 1, 255}));
        // An empty blob stays a blob rather than turning into NULL.
        EXPECT_EQ(row->get<std::optional<Bytes>>("empty_blob"), Bytes{});
        EXPECT_EQ(row->get<std::string>("d"), "2023-11-14 22:13:20.123");
        EXPECT_EQ(row->get<Date>("d"), at);
        EXPECT_EQ(row->get<std::optional<std::string>>("n"), std::nullopt);
        EXPECT_TRUE(isNull(row->value("n")));
        EXPECT_EQ(row->get<bool>("flag"), true);
        EXPECT_EQ(row->get<int>("flag"), 1);

        // Read in place, a text keeps its embedded NUL; only a text reads as one, and an empty
        // text is not NULL.
        auto statement = db.prepare("SELECT t, '', i, r, b, n FROM v");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.textInPlace(0), std::string_view(hostile));
        EXPECT_EQ(statement.textInPlace(1), std::string_view());
        for (int column = 2; column < 6; ++column)
            EXPECT_FALSE(statement.textInPlace(column)) << column;
    });
}

TEST(StatementTest, RefusesWhatWouldHideAMistake) {
    TemporaryFolder folder;
    auto pool = DatabasePool::open(folder / "refusals.sqlite");
    pool.write([](SQLiteConnection &db) {
        db.execute("CREATE TABLE v (i INTEGER, t TEXT, n TEXT, big INTEGER)");
        db.execute("INSERT INTO v VALUES (1, 'one', NULL, ?)", std::int64_t(1) << 40);
    });
    auto code = [&](auto &&fn) {
        try {
            pool.read([&](SQLiteConnection &db) { fn(db); });
        } catch (const DatabaseError &error) {
            return error.code();
        }
        return SQLITE_OK;
    };
    // NULL where a value is required, text read as a number, a number that does not fit.
    EXPECT_EQ(
        code([](SQLiteConnection &db) { db.fetchOne("SELECT n FROM v")->get<std::string>(0); }),
        SQLITE_MISMATCH);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchOne("SELECT t FROM v")->get<int>(0); }),
              SQLITE_MISMATCH);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchOne("SELECT big FROM v")->get<int>(0); }),
              SQLITE_MISMATCH);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchOne("SELECT t FROM v")->get<Date>(0); }),
              SQLITE_MISMATCH);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchOne("SELECT i FROM v")->get<int>("nope"); }),
              SQLITE_RANGE);
    // Too few or too many values for the parameters.
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchAll("SELECT * FROM v WHERE i = ?"); }),
              SQLITE_RANGE);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchAll("SELECT * FROM v", 1); }), SQLITE_RANGE);
    // A second statement never rides along; comments and white space after the first are fine.
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchAll("SELECT 1; DELETE FROM v"); }),
              SQLITE_MISUSE);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchAll("SELECT 1; -- done\n"); }), SQLITE_OK);
    EXPECT_EQ(code([](SQLiteConnection &db) { db.fetchAll("SELEC 1"); }), SQLITE_ERROR);
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM v"), 1);
}

TEST(DatabasePoolTest, AWriteIsAllOrNothing) {
    TemporaryFolder folder;
    auto pool = openPool(folder);

    EXPECT_THROW(pool.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO parents (name) VALUES (?)", "kept?");
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    try {
        pool.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO parents (name) VALUES (?)", "a");
            db.execute("INSERT INTO other (value) VALUES (?)", "b");
            db.execute("INSERT INTO parents (name) VALUES (?)", "a");
        });
        FAIL() << "the duplicate name went in";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(std::string(error.what()),
                  "SQLite error 19: UNIQUE constraint failed: parents.name - while executing "
                  "`INSERT INTO parents (name) VALUES (?)`");
    }
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM parents"), 0);
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM other"), 0);

    // The writer is left outside any transaction and takes the next write.
    auto id = pool.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO parents (name) VALUES (?)", "a");
        return db.lastInsertRowID();
    });
    EXPECT_EQ(id, 1);
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM parents"), 1);
}

TEST(DatabasePoolTest, ReadsSeeOnlyCommittedDataAndCannotWrite) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    pool.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO parents (name) VALUES (?)", "uncommitted");
        // A reader runs beside the open write transaction and does not wait for it.
        auto seen = std::async(std::launch::async,
                               [&] { return countRows(pool, "SELECT count(*) FROM parents"); });
        EXPECT_EQ(seen.get(), 0);
    });
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM parents"), 1);

    try {
        pool.read([](SQLiteConnection &db) { db.execute("DELETE FROM parents"); });
        FAIL() << "a read wrote";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY);
    }
    EXPECT_EQ(countRows(pool, "SELECT count(*) FROM parents"), 1);
}

TEST(DatabasePoolTest, EveryConnectionUsesTheLogEnforcesForeignKeysAndClosesOnExec) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    auto settings = [](SQLiteConnection &db) {
        return std::tuple(*db.fetchValue<std::string>("PRAGMA journal_mode"),
                          *db.fetchValue<int>("PRAGMA synchronous"),
                          *db.fetchValue<int>("PRAGMA foreign_keys"));
    };
    const auto expected = std::tuple(std::string("wal"), 1, 1); // 1: NORMAL
    EXPECT_EQ(pool.write(settings), expected);
    EXPECT_EQ(pool.read(settings), expected);

    EXPECT_THROW(pool.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO children (parent_id) VALUES (?)", 42);
    }),
                 DatabaseError);

    // No descriptor of the database may leak into the programs the application starts.
    int databaseDescriptors = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.parent_path() != folder.path())
            continue;
        ++databaseDescriptors;
        int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
    }
    EXPECT_GE(databaseDescriptors, 2); // the file and its log, at least
}

// The log's frames and how many of them are in the database file, as the shared-memory index
// holds them (its first header's frame count, its checkpoint record's backfill).
std::pair<std::uint32_t, std::uint32_t> logFramesAndCopied(const std::filesystem::path &file) {
    std::ifstream index(file.string() + "-shm", std::ios::binary);
    std::array<char, 100> header{};
    index.read(header.data(), header.size());
    std::uint32_t frames = 0, copied = 0;
    std::memcpy(&frames, header.data() + 16, sizeof frames);
    std::memcpy(&copied, header.data() + 96, sizeof copied);
    return {frames, copied};
}

// A log just started over: its header, and one frame of a 4 KB page.
constexpr std::uintmax_t startedLogBytes = 32 + 24 + 4096;

// The log's header: its salts change each time it starts over.
std::string logHeaderOf(const std::filesystem::path &file) {
    std::ifstream log(file.string() + "-wal", std::ios::binary);
    std::string header(32, '\0');
    log.read(header.data(), static_cast<std::streamsize>(header.size()));
    return header;
}

// Commits leave the log to the checkpointer, which copies it into the file and empties it once
// they pause or have gone on for long enough, so that the close has nothing left to copy, sync
// or delete; the file alone then holds every row. A log grown past its size for that is copied
// at once, while commits go on, so that the writer never copies it inside a commit.
TEST(DatabasePoolTest, TheLogIsCopiedIntoTheFileOnceCommitsPauseHaveGoneOnLongEnoughOrItGrew) {
    // Commits that go on have their log copied but kept at its size, for the writer to reuse.
    struct Case {
        std::chrono::milliseconds quiet, longest;
        int framesCopied;
        bool copied, emptied;
    };
    const int usual = DatabaseConfiguration().logFramesCopiedBesideWrites;
    for (const auto &[quiet, longest, framesCopied, copied, emptied] :
         {Case{0ms, 1h, usual, true, true}, Case{1h, 0ms, usual, true, false},
          Case{1h, 1h, usual, false, false}, Case{1h, 1h, 1, true, false}}) {
        SCOPED_TRACE(std::to_string(quiet.count()) + " ms quiet, " +
                     std::to_string(longest.count()) + " ms longest, copied past " +
                     std::to_string(framesCopied) + " frames");
        TemporaryFolder folder;
        const auto file = folder / "log.sqlite";
        const auto log = std::filesystem::path(file.string() + "-wal");
        {
            DatabaseConfiguration configuration;
            configuration.checkpointTiming = {quiet, longest};
            configuration.logFramesCopiedBesideWrites = framesCopied;
            auto pool = DatabasePool::open(file, configuration);
            pool.write([](SQLiteConnection &db) {
                db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
            });
            for (int i = 0; i < 20; ++i)
                pool.write([&](SQLiteConnection &db) {
                    db.execute("INSERT INTO notes (text) VALUES (?)", std::string(3000, 'a' + i));
                });
            if (emptied) {
                // Emptied and started over: its header and the one page that began it.
                EXPECT_TRUE(corvane::testing::eventually(
                    [&] { return std::filesystem::file_size(log) == startedLogBytes; }));
            } else if (copied) {
                EXPECT_TRUE(corvane::testing::eventually([&] {
                    auto [frames, done] = logFramesAndCopied(file);
                    return frames > 0 && done == frames;
                }));
                EXPECT_GT(std::filesystem::file_size(log), 0u);
            }
            if (copied) {
                // The file without its log, as a copy of it alone.
                std::filesystem::copy_file(file, folder / "alone.sqlite");
                auto alone = DatabasePool::open(folder / "alone.sqlite");
                EXPECT_EQ(countRows(alone, "SELECT COUNT(*) FROM notes"), 20);
            } else {
                auto [frames, done] = logFramesAndCopied(file);
                EXPECT_GT(frames, 0u);
                EXPECT_EQ(done, 0u);
                EXPECT_GT(std::filesystem::file_size(log), 0u);
            }
            EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), 20);
            // A write after the log was emptied goes on as before.
            pool.write([](SQLiteConnection &db) { db.execute("DELETE FROM notes WHERE id = 1"); });
        }
        auto reopened = DatabasePool::open(file);
        EXPECT_EQ(countRows(reopened, "SELECT COUNT(*) FROM notes"), 19);
    }
}

// The first commit into an emptied log writes its header and waits for the disk to hold it. The
// checkpointer starts the log over itself once it emptied it, in the pause, so that the next
// write goes on in it and never waits for that: its header stays the same.
TEST(DatabasePoolTest, AWriteAfterThePauseGoesOnInTheLogTheCheckpointerStartedOver) {
    TemporaryFolder folder;
    const auto file = folder / "log.sqlite";
    DatabaseConfiguration configuration;
    // Long enough that the copy does not come between the write and the looks after it.
    configuration.checkpointTiming = {300ms, 1h};
    auto pool = DatabasePool::open(file, configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);"
                         "PRAGMA user_version = 7;");
    });
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('a')"); });
    const auto log = std::filesystem::path(file.string() + "-wal");
    ASSERT_TRUE(corvane::testing::eventually(
        [&] { return std::filesystem::file_size(log) == startedLogBytes; }));
    const std::string header = logHeaderOf(file);

    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('b')"); });
    EXPECT_EQ(logHeaderOf(file), header) << "the write started the log over";
    EXPECT_GT(std::filesystem::file_size(log), startedLogBytes);
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), 2);
    EXPECT_EQ(countRows(pool, "PRAGMA user_version"), 7);
}

// No pause comes: the writes alone start a log of 400 frames or more over, however long its
// copy takes.
DatabaseConfiguration startedOverByWrites() {
    DatabaseConfiguration configuration;
    configuration.checkpointTiming = {1h, 1h};
    configuration.logFramesStartedOver = 400;
    configuration.logCopyWaited = 1h;
    return configuration;
}

// While writes come one after another, none begins with the whole log in the file, which is what
// the log needs to start over. A write that added many frames to a log past its bound has it
// copied and starts it over before it returns, so that no commit later copies a long log inside
// a write; every row is in the file alone then. A write of a few frames leaves a long log as it
// is, and so does a large one while the log is short.
TEST(DatabasePoolTest, ALargeWriteStartsALongLogOverAndASmallOneLeavesIt) {
    TemporaryFolder folder;
    const auto file = folder / "log.sqlite";
    auto pool = DatabasePool::open(file, startedOverByWrites());
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });
    // A page a row: a large write adds some 300 frames, a small one a few.
    int written = 0;
    const auto writeRows = [&](int rows) {
        pool.write([&](SQLiteConnection &db) {
            for (int row = 0; row < rows; ++row)
                db.execute("INSERT INTO notes (text) VALUES (?)",
                           std::string(3000, static_cast<char>('a' + (written + row) % 26)));
        });
        written += rows;
    };
    const auto frames = [&] { return logFramesAndCopied(file).first; };

    writeRows(300);
    const std::string header = logHeaderOf(file);
    EXPECT_GT(frames(), 256u);
    EXPECT_LT(frames(), 400u);
    EXPECT_EQ(logHeaderOf(file), header) << "a short log was started over";

    writeRows(300);
    EXPECT_NE(logHeaderOf(file), header) << "the long log was not started over";
    EXPECT_LE(frames(), 2u);
    std::filesystem::copy_file(file, folder / "alone.sqlite");
    EXPECT_EQ(countRows(DatabasePool::open(folder / "alone.sqlite"), "SELECT COUNT(*) FROM notes"),
              written);

    // Past the bound again, by a write too small to wait for the copy.
    writeRows(300);
    const std::string startedOver = logHeaderOf(file);
    writeRows(150);
    EXPECT_GT(frames(), 400u);
    EXPECT_EQ(logHeaderOf(file), startedOver) << "a small write started the log over";
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), written);
}

// A write in slices that leaves the log past the size at which the copy has fallen behind starts
// it over before its next slice, rather than adding to it until the writer copies it inside a
// commit; below that size the slices go on and the log starts over once they are done.
TEST(DatabasePoolTest, AWriteInSlicesStartsALogTheCopyFellBehindWithOverBeforeItsNextSlice) {
    TemporaryFolder folder;
    const auto file = folder / "slices.sqlite";
    DatabaseConfiguration configuration = startedOverByWrites();
    configuration.logFramesLongWritesWait = 800;
    configuration.logCopyWaitedWhenLong = 1h;
    auto pool = DatabasePool::open(file, configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });
    // A page a row: some 300 frames a slice.
    const auto writeRows = [](SQLiteConnection &db, char letter) {
        for (int row = 0; row < 300; ++row)
            db.execute("INSERT INTO notes (text) VALUES (?)", std::string(3000, letter));
    };
    const auto frames = [&] { return logFramesAndCopied(file).first; };

    std::vector<std::uint32_t> framesBeforeEachSlice;
    pool.writeInSlices([&](DatabasePool::WriteSlices &slices) {
        for (char letter : {'a', 'b', 'c', 'd'}) {
            if (letter != 'a')
                slices.next();
            framesBeforeEachSlice.push_back(frames());
            writeRows(slices.connection(), letter);
        }
    });
    ASSERT_EQ(framesBeforeEachSlice.size(), 4u);
    // Past the start-over size but short of the long one, the second and third slices go on in
    // the log; past the long one, the fourth begins in a log started over.
    EXPECT_GT(framesBeforeEachSlice[1], 256u);
    EXPECT_GT(framesBeforeEachSlice[2], 400u);
    EXPECT_LT(framesBeforeEachSlice[2], 800u);
    EXPECT_LE(framesBeforeEachSlice[3], 2u) << "the long log was not started over between slices";
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), 1200);
    std::filesystem::copy_file(file, folder / "alone.sqlite");
    // The last slice's rows, in the log only, are not in the file alone.
    EXPECT_EQ(countRows(DatabasePool::open(folder / "alone.sqlite"), "SELECT COUNT(*) FROM notes"),
              900);
}

// Beside a small database, a run of large writes with no pause between them starts the log over
// long before its usual bound, so that the file grows as they go on: a catch-up of megabytes
// left all it wrote in the log before any of it reached the file, and on a small disk the copy
// then had no room to grow the file. The log file itself stays as short as the log.
TEST(DatabasePoolTest, ARunOfLargeWritesBesideASmallDatabaseGrowsTheFileAsItGoes) {
    TemporaryFolder folder;
    const auto file = folder / "catch-up.sqlite";
    const auto log = std::filesystem::path(file.string() + "-wal");
    DatabaseConfiguration configuration;
    // Time stands still: no pause copies the log, only the writes do.
    configuration.clock = std::make_shared<ManualClock>();
    auto pool = DatabasePool::open(file, configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });
    // A page a row: 12 writes of some 300 frames each, 15 MB in all, well short of the bound
    // at which the log of a large database starts over.
    constexpr int writes = 12, rowsPerWrite = 300;
    std::uint32_t longestLog = 0;
    std::uintmax_t largestLogFile = 0;
    for (int write = 0; write < writes; ++write) {
        pool.write([&](SQLiteConnection &db) {
            for (int row = 0; row < rowsPerWrite; ++row)
                db.execute("INSERT INTO notes (text) VALUES (?)",
                           std::string(3000, static_cast<char>('a' + (write + row) % 26)));
        });
        longestLog = std::max(longestLog, logFramesAndCopied(file).first);
        largestLogFile = std::max(largestLogFile, std::filesystem::file_size(log));
    }
    constexpr int written = writes * rowsPerWrite;
    EXPECT_LE(longestLog, written / 2u) << "the log held most of what the writes added";
    EXPECT_LE(largestLogFile, std::uintmax_t(written / 2) * (4096 + 24))
        << "the log file grew to most of what the writes added";
    std::filesystem::copy_file(file, folder / "alone.sqlite");
    EXPECT_GE(countRows(DatabasePool::open(folder / "alone.sqlite"), "SELECT COUNT(*) FROM notes"),
              written / 2)
        << "the file alone lacks most rows";
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), written);
}

// A copy of the log that failed for a full disk (the file could not grow to take it in) is tried
// again once the disk has room, with no write to ask for it, and the log is emptied then: the
// disk gets back what the log held, and the file alone holds every row. No write failed, so the
// pool tells of the full disk itself, and again once the copy has found room.
TEST(DatabasePoolTest, ACopyThatFailedForAFullDiskIsTriedAgainOnceThereIsRoomAndTheLogEmptied) {
    TemporaryFolder folder;
    const auto file = folder / "full.sqlite";
    const auto log = std::filesystem::path(file.string() + "-wal");
    corvane::testing::SmallDisk disk(32u << 20);
    auto clock = std::make_shared<ManualClock>();
    {
        DatabaseConfiguration configuration;
        configuration.clock = clock;
        configuration.checkpointTiming = {1s, 1h};
        auto pool = DatabasePool::open(file, configuration);
        Collector<bool> told;
        pool.onUpkeepDiskFull([&told](bool full) { told.add(full); });
        pool.write([](SQLiteConnection &db) {
            db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
        });
        // Writes too small to start the log over: all of them wait in the log for the pause.
        for (int write = 0; write < 8; ++write)
            pool.write([&](SQLiteConnection &db) {
                for (int row = 0; row < 100; ++row)
                    db.execute("INSERT INTO notes (text) VALUES (?)",
                               std::string(3000, 'a' + row % 26));
            });
        ASSERT_EQ(logFramesAndCopied(file).second, 0u);

        // Another program fills the disk; the pause comes, and the copy finds no room.
        disk.fill();
        clock->advance(1s);
        ASSERT_TRUE(corvane::testing::eventually([&] { return disk.refusedWrites() > 0; }));
        EXPECT_TRUE(corvane::testing::eventually([&] { return clock->sleepers() > 0; }))
            << "the copy that failed is not waiting to be tried again";
        EXPECT_EQ(logFramesAndCopied(file).second, 0u);
        EXPECT_TRUE(told.waitFor(1));
        EXPECT_EQ(told.values(), std::vector<bool>{true});
        const auto fullLog = std::filesystem::file_size(log);

        // It goes; a while later the copy is tried again.
        disk.freeFiller();
        clock->advance(5s);
        EXPECT_TRUE(corvane::testing::eventually([&] {
            return std::filesystem::file_size(log) == startedLogBytes;
        })) << "the log still holds "
            << std::filesystem::file_size(log) << " bytes of " << fullLog;
        EXPECT_TRUE(told.waitFor(2));
        EXPECT_EQ(told.values(), (std::vector<bool>{true, false}));
        std::filesystem::copy_file(file, folder / "alone.sqlite");
        EXPECT_EQ(
            countRows(DatabasePool::open(folder / "alone.sqlite"), "SELECT COUNT(*) FROM notes"),
            800);
        EXPECT_EQ(pool.read([](SQLiteConnection &db) {
            return db.fetchValue<std::string>("PRAGMA quick_check");
        }),
                  "ok");
    }
}

// The database's own upkeep (a merge, here a step that writes a large row) that cannot be
// written for a full disk is told, once while the disk stays full, and stays owed: once there
// is room it is done at its next try, with no write to ask for it, and the disk counts as
// having room again.
TEST(DatabasePoolTest, AnUpkeepThatFindsTheDiskFullIsToldAndDoneOnceThereIsRoom) {
    TemporaryFolder folder;
    const auto file = folder / "upkeep.sqlite";
    corvane::testing::SmallDisk disk(32u << 20);
    auto clock = std::make_shared<ManualClock>();
    // Two large rows once a write asks for them, one a step.
    std::atomic<bool> asked = false;
    DatabaseConfiguration configuration;
    configuration.clock = clock;
    configuration.checkpointTiming = {1h, 1h, 10ms};
    configuration.upkeepStep = [&](SQLiteConnection &db, WalCheckpointer::Pause) {
        const auto large = [&db] {
            return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM kept WHERE length(text) > 1")
                .value_or(0);
        };
        if (!asked || large() >= 2)
            return false;
        db.execute("INSERT INTO kept (text) VALUES (?)", std::string(400'000, 'k'));
        return large() < 2;
    };
    {
        auto pool = DatabasePool::open(file, configuration);
        Collector<bool> told;
        pool.onUpkeepDiskFull([&told](bool full) { told.add(full); });
        pool.write([](SQLiteConnection &db) {
            db.executeScript("CREATE TABLE kept (id INTEGER PRIMARY KEY, text TEXT)");
        });
        ASSERT_TRUE(corvane::testing::eventually([&] { return clock->sleepers() > 0; }));

        // A write that owes the upkeep, and then another program fills the disk.
        asked = true;
        pool.write(
            [](SQLiteConnection &db) { db.execute("INSERT INTO kept (text) VALUES ('a')"); });
        disk.fill();
        // The time moves on only once the upkeep waits again after its try: moved before, it
        // would pass by a wait that has not begun.
        std::size_t sleeps = clock->sleepsStarted();
        const auto waitsAgain = [&] {
            return corvane::testing::eventually([&] { return clock->sleepsStarted() > sleeps; });
        };
        clock->advance(10ms);
        ASSERT_TRUE(told.waitFor(1)) << "the upkeep found the disk full and nothing said so";
        EXPECT_EQ(told.values(), std::vector<bool>{true});
        EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM kept"), 1);
        // Tried again while the disk stays full: nothing more is said.
        for (int tries = 0; tries < 3; ++tries) {
            ASSERT_TRUE(waitsAgain());
            const int refused = disk.refusedWrites();
            sleeps = clock->sleepsStarted();
            clock->advance(1min);
            ASSERT_TRUE(corvane::testing::eventually([&] {
                return disk.refusedWrites() > refused;
            })) << "the upkeep is not tried again";
        }
        EXPECT_EQ(told.values(), std::vector<bool>{true});

        ASSERT_TRUE(waitsAgain());
        disk.freeFiller();
        clock->advance(1min);
        EXPECT_TRUE(told.waitFor(2)) << "the disk has room and the upkeep still waits";
        EXPECT_EQ(told.values(), (std::vector<bool>{true, false}));
        EXPECT_TRUE(corvane::testing::eventually(
            [&] { return countRows(pool, "SELECT COUNT(*) FROM kept") == 3; }));
    }
}

// SQLite lets any connection that finds the log's index half updated (a reader, the
// checkpointer) take the write lock for a moment; a write that begins meanwhile waits for it
// instead of failing as locked. Emptying the log does not wait so for a reader still in it: the
// writes behind it go on, and the log is emptied at a later pause.
TEST(DatabasePoolTest, AWriteWaitsOutAMomentsLockAndEmptyingTheLogWaitsForNoReader) {
    TemporaryFolder folder;
    const auto file = folder / "lock.sqlite";
    DatabaseConfiguration configuration;
    // Long enough for the reader below to start before the copy.
    configuration.checkpointTiming = {300ms, 1h};
    // Far past the wait below: a truncation that waited with it would hold the write up.
    configuration.writerBusyTimeout = 60s;
    auto pool = DatabasePool::open(file, configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });

    {
        auto other = SQLiteConnection::open(file, SQLiteConnection::OpenMode::readWriteCreate);
        other->executeScript("BEGIN IMMEDIATE");
        auto release = std::async(std::launch::async, [&] {
            // The moment's lock is what the write must wait out, and no event tells that the
            // write has begun waiting: the lock is held for a span.
            std::this_thread::sleep_for(200ms);
            other->executeScript("COMMIT");
        });
        EXPECT_NO_THROW(pool.write(
            [](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('a')"); }));
        release.get();
    }

    // A reader that holds its snapshot of the log until the writes behind the copy are done.
    std::promise<void> reading, release;
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('b')"); });
    auto reader = std::async(std::launch::async, [&] {
        pool.read([&](SQLiteConnection &db) {
            db.fetchValue<int>("SELECT COUNT(*) FROM notes");
            reading.set_value();
            release.get_future().wait();
        });
    });
    reading.get_future().wait();
    // Once commits pause, the checkpointer copies the whole log and tries to empty it.
    EXPECT_TRUE(corvane::testing::eventually([&] {
        auto [frames, done] = logFramesAndCopied(file);
        return frames > 0 && done == frames;
    }));
    auto write = std::async(std::launch::async, [&] {
        pool.write(
            [](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('c')"); });
    });
    EXPECT_EQ(write.wait_for(20s), std::future_status::ready) << "the write waited for the reader";
    release.set_value();
    write.get();
    reader.get();
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), 3);
}

// A write that comes while a step of the upkeep runs for ever stops the step where it is once
// the step's grace is spent, so that it waits for no more of it; what the step wrote is undone,
// and the upkeep takes up again at the next pause. The close stops a step under way too.
TEST(DatabasePoolTest, AWriteOrTheCloseStopsAnUpkeepStepUnderWay) {
    TemporaryFolder folder;
    std::atomic<sqlite3 *> stepping = nullptr;
    std::atomic<int> steps = 0;
    DatabaseConfiguration configuration;
    configuration.checkpointTiming = {20ms, 500ms};
    // Every step would run for ever by itself.
    configuration.upkeepStep = [&](SQLiteConnection &db, WalCheckpointer::Pause) {
        ++steps;
        db.execute("INSERT INTO notes (text) VALUES ('upkeep')");
        stepping = db.handle();
        db.fetchValue<std::int64_t>("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                    "FROM n) SELECT count(*) FROM n");
        return true;
    };
    std::optional<DatabasePool> pool = DatabasePool::open(folder / "test.sqlite", configuration);
    pool->write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });
    ASSERT_TRUE(corvane::testing::eventually([&] { return stepping.load() != nullptr; }));
    // Counted while the first step runs for ever: the next one may begin as soon as the write
    // is done, before the looks below, and then run for ever itself.
    const int before = steps;

    auto written = std::async(std::launch::async, [&] {
        pool->write(
            [](SQLiteConnection &db) { db.execute("INSERT INTO notes (text) VALUES ('write')"); });
    });
    const bool wrote = written.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(wrote) << "the write waited for the step";
    if (!wrote) {
        // Ends the step by hand, so that the test can end.
        sqlite3_interrupt(stepping.load());
        written.wait();
    }
    EXPECT_EQ(countRows(*pool, "SELECT COUNT(*) FROM notes WHERE text = 'write'"), 1);
    EXPECT_EQ(countRows(*pool, "SELECT COUNT(*) FROM notes WHERE text = 'upkeep'"), 0);

    // The next pause starts a step again, which the close stops.
    ASSERT_TRUE(corvane::testing::eventually([&] { return steps > before; }));
    auto closed = std::async(std::launch::async, [&] { pool.reset(); });
    const bool ended = closed.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the close waited for the step";
    if (!ended) {
        sqlite3_interrupt(stepping.load());
        closed.wait();
    }
}

// Writes that come a few milliseconds apart undid every step of the upkeep under way, which then
// never got on: a write lets a step end that does so within its grace, and keeps what it did,
// and stops one still running once the grace is spent. The time is stepped on a manual clock.
TEST(DatabasePoolTest, AWriteLetsAShortUpkeepStepEndAndStopsOneThatRunsPastItsGrace) {
    struct Case {
        const char *name;
        // How long the step has run when it would end by itself; never, past the grace.
        std::optional<std::chrono::milliseconds> endsAfter;
        bool kept;
    };
    const Case cases[] = {
        {"within the grace", 20ms, true},
        {"past the grace", std::nullopt, false},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        TemporaryFolder folder;
        auto clock = std::make_shared<ManualClock>();
        // The step holds at its first row until let go, then ends at once or runs for ever.
        std::promise<void> begun, letGo;
        std::shared_future<void> goOn = letGo.get_future().share();
        // A failed check still lets the step go and the grace pass, so that the write ends and
        // the pool can close.
        struct LetGoAtTheEnd {
            std::promise<void> &letGo;
            ManualClock &clock;
            bool done = false;
            void now() { std::exchange(done, true) ? void() : letGo.set_value(); }
            ~LetGoAtTheEnd() {
                now();
                clock.advance(1h);
            }
        };
        std::atomic<bool> began = false;
        DatabaseConfiguration configuration;
        configuration.clock = clock;
        // The next pause far past the moments below: one step runs.
        configuration.checkpointTiming = {2h, 2h, 1h};
        configuration.upkeepStepGrace = 50ms;
        configuration.prepareConnection = [&](SQLiteConnection &connection) {
            connection.registerFunction(
                "step_goes_on", 1, false, [&](std::span<const DatabaseValue> arguments) {
                    if (std::get<std::int64_t>(arguments[0]) == 1 && !began.exchange(true)) {
                        begun.set_value();
                        goOn.wait();
                    }
                    return DatabaseValue(std::int64_t(each.endsAfter ? 0 : 1));
                });
        };
        configuration.upkeepStep = [](SQLiteConnection &db, WalCheckpointer::Pause) {
            db.execute("INSERT INTO notes (text) VALUES ('upkeep')");
            db.fetchValue<std::int64_t>("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM n WHERE step_goes_on(i)) SELECT count(*) FROM n");
            return false;
        };
        auto pool = DatabasePool::open(folder / "grace.sqlite", configuration);
        pool.write([](SQLiteConnection &db) {
            db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
        });
        ASSERT_TRUE(corvane::testing::eventually([&] { return clock->sleepsStarted() > 0; }));
        clock->advance(1h);
        begun.get_future().wait();

        std::future<void> written = std::async(std::launch::async, [&] {
            pool.write([](SQLiteConnection &db) {
                db.execute("INSERT INTO notes (text) VALUES ('write')");
            });
        });
        LetGoAtTheEnd atTheEnd{letGo, *clock};
        // The write waits out the step's grace on the clock.
        ASSERT_TRUE(corvane::testing::eventually([&] { return clock->sleepers() > 0; }));
        if (each.endsAfter) {
            clock->advance(*each.endsAfter);
            atTheEnd.now();
        } else {
            clock->advance(50ms);
            ASSERT_TRUE(corvane::testing::eventually([&] { return clock->sleepers() == 0; }));
            atTheEnd.now();
        }
        ASSERT_EQ(written.wait_for(30s), std::future_status::ready) << "the write waited on";
        written.get();
        EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes WHERE text = 'write'"), 1);
        EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes WHERE text = 'upkeep'"),
                  each.kept ? 1 : 0);
    }
}

// A long write in slices lets a write that comes meanwhile go between two of them, which sees
// what the slices before committed; a failure takes back the slice under way alone.
TEST(DatabasePoolTest, AWriteInSlicesLetsAWaitingWriteGoBetweenThemAndKeepsThoseBeforeAFailure) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    std::future<int> small;
    EXPECT_THROW(pool.writeInSlices([&](DatabasePool::WriteSlices &slices) {
        slices.connection().execute("INSERT INTO other (value) VALUES ('first slice')");
        small = std::async(std::launch::async, [&] {
            return pool.write([](SQLiteConnection &db) {
                db.execute("INSERT INTO other (value) VALUES ('small')");
                return *db.fetchValue<int>(
                    "SELECT COUNT(*) FROM other WHERE value = 'first slice'");
            });
        });
        // Each slice's end lets the writes that wait by then go.
        EXPECT_TRUE(corvane::testing::eventually([&] {
            slices.next();
            return small.wait_for(0s) == std::future_status::ready;
        })) << "the small write waited for the whole write";
        slices.connection().execute("INSERT INTO other (value) VALUES ('failed slice')");
        throw std::runtime_error("the last slice fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(small.get(), 1);
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM other WHERE value = 'first slice'"), 1);
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM other WHERE value = 'small'"), 1);
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM other WHERE value = 'failed slice'"), 0);
    // The writer goes on as before.
    pool.write(
        [](SQLiteConnection &db) { db.execute("INSERT INTO other (value) VALUES ('after')"); });
    EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM other WHERE value = 'after'"), 1);
}

// The reader with the large cache serves one read at a time; a read that finds it taken runs on
// an ordinary reader at once instead of waiting.
TEST(DatabasePoolTest, AReadWithTheLargeCacheTakesItsReaderWhenFreeAndNeverWaitsForIt) {
    TemporaryFolder folder;
    DatabaseConfiguration configuration;
    configuration.largeReaderCacheKiB = 8192;
    auto pool = DatabasePool::open(folder / "large.sqlite", configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);");
    });
    auto cacheOf = [](SQLiteConnection &db) { return *db.fetchValue<int>("PRAGMA cache_size"); };
    EXPECT_EQ(pool.readWithLargeCache(cacheOf), -8192);
    EXPECT_EQ(pool.read(cacheOf), -4096);

    // It reads committed data only, and cannot write.
    pool.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO t VALUES (2)");
        auto seen = std::async(std::launch::async, [&] {
            return pool.readWithLargeCache(
                [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT sum(x) FROM t"); });
        });
        EXPECT_EQ(seen.get(), 1);
    });
    EXPECT_EQ(pool.readWithLargeCache(
                  [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT sum(x) FROM t"); }),
              3);
    EXPECT_THROW(pool.readWithLargeCache([](SQLiteConnection &db) { db.execute("DELETE FROM t"); }),
                 DatabaseError);

    std::latch inside(1);
    std::latch release(1);
    auto holder = std::async(std::launch::async, [&] {
        return pool.readWithLargeCache([&](SQLiteConnection &db) {
            inside.count_down();
            release.wait();
            return cacheOf(db);
        });
    });
    inside.wait();
    auto other = std::async(std::launch::async, [&] { return pool.readWithLargeCache(cacheOf); });
    bool ranBeside = other.wait_for(10s) == std::future_status::ready;
    release.count_down();
    ASSERT_TRUE(ranBeside) << "the second read waited for the first";
    EXPECT_EQ(other.get(), -4096);
    EXPECT_EQ(holder.get(), -8192);
}

TEST(DatabasePoolTest, ReadersBesideAReadAreLentWithoutWaitingAndComeBack) {
    TemporaryFolder folder;
    DatabaseConfiguration configuration;
    configuration.maximumReaderCount = 3;
    auto pool = DatabasePool::open(folder / "beside.sqlite", configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);");
    });
    auto sum = [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT sum(x) FROM t"); };

    // Inside a read, no more than the pool has room for: the read holds one of three.
    pool.read([&](SQLiteConnection &) {
        pool.readBeside(5, [&](const std::vector<SQLiteConnection *> &beside) {
            ASSERT_EQ(beside.size(), 2u);
            for (SQLiteConnection *reader : beside) {
                EXPECT_EQ(sum(*reader), 1);
                EXPECT_THROW(reader->execute("DELETE FROM t"), DatabaseError);
            }
            // Each is in a transaction of its own: what it saw first stays, whatever commits.
            pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO t VALUES (2)"); });
            EXPECT_EQ(sum(*beside[0]), 1);
            // With every reader lent, none is left, and none is waited for.
            pool.readBeside(
                1, [](const std::vector<SQLiteConnection *> &more) { EXPECT_TRUE(more.empty()); });
        });
    });
    // They came back: three reads at once still run, and see the last commit.
    std::latch together(3);
    std::vector<std::future<int>> reads;
    for (int i = 0; i < 3; ++i) {
        reads.push_back(std::async(std::launch::async, [&] {
            return pool.read([&](SQLiteConnection &db) {
                together.arrive_and_wait();
                return sum(db);
            });
        }));
    }
    for (auto &read : reads) {
        ASSERT_EQ(read.wait_for(10s), std::future_status::ready) << "a reader was not given back";
        EXPECT_EQ(read.get(), 3);
    }
    // Errors pass through, and the readers still come back.
    EXPECT_THROW(pool.readBeside(2,
                                 [](const std::vector<SQLiteConnection *> &beside) {
                                     beside.at(0)->execute("SELECT * FROM missing");
                                 }),
                 DatabaseError);
    EXPECT_EQ(pool.readBeside(
                  3, [](const std::vector<SQLiteConnection *> &beside) { return beside.size(); }),
              3u);
    // A database in memory has a single connection, so nothing is lent.
    auto memory = DatabasePool::inMemory();
    EXPECT_EQ(memory.readBeside(
                  2, [](const std::vector<SQLiteConnection *> &beside) { return beside.size(); }),
              0u);
}

namespace {

// The code a read ended with: 0 when it returned.
int endingOf(const std::function<void()> &read) {
    try {
        read();
    } catch (const DatabaseError &error) {
        return error.code();
    }
    return 0;
}

} // namespace

// At a quit the pool is closed for reading while reads run: in a statement, between two, on the
// reader with the large cache, beside another, waiting for a reader. Each ends with an error,
// and so does every read after; the close returns only once no read holds a reader; writes go on.
TEST(DatabasePoolTest, ClosedForReadingItEndsEveryReadUnderWayOrToComeAndStillWrites) {
    TemporaryFolder folder;
    DatabaseConfiguration configuration;
    configuration.maximumReaderCount = 4;
    auto pool = DatabasePool::open(folder / "closed.sqlite", configuration);
    pool.write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);");
    });
    std::atomic<bool> letGo = false;
    std::atomic<int> inside = 0;
    // A statement that runs until it is broken off (or, should the close miss it, let go).
    const auto endless = [&](SQLiteConnection &db) {
        db.registerFunction("going_on", 0, false, [&](std::span<const DatabaseValue>) {
            std::this_thread::sleep_for(1ms);
            return DatabaseValue(std::int64_t(!letGo));
        });
        ++inside;
        return *db.fetchValue<std::int64_t>(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE going_on()) "
            "SELECT count(*) FROM n");
    };
    // Between two statements, until the close has come: the second must not run.
    std::latch closing(1);
    std::atomic<bool> ranAfterTheClose = false;
    const auto betweenTwo = [&](SQLiteConnection &db) {
        db.fetchValue<int>("SELECT x FROM t");
        ++inside;
        closing.wait();
        const auto count = *db.fetchValue<std::int64_t>("SELECT count(*) FROM t");
        ranAfterTheClose = true;
        return count;
    };
    std::vector<std::future<int>> reads;
    const auto begin = [&](std::function<void()> read) {
        reads.push_back(std::async(std::launch::async, [read] { return endingOf(read); }));
    };
    begin([&] { pool.read(endless); });
    begin([&] { pool.readWithLargeCache(endless); });
    begin([&] { pool.read(betweenTwo); });
    begin([&] {
        pool.read([&](SQLiteConnection &) {
            pool.readBeside(1, [&](const std::vector<SQLiteConnection *> &beside) {
                ASSERT_EQ(beside.size(), 1u);
                endless(*beside.front());
            });
        });
    });
    ASSERT_TRUE(corvane::testing::eventually([&] { return inside == 4; }));
    // Every ordinary reader is held: this one waits.
    std::atomic<bool> waitingAsked = false;
    begin([&] {
        waitingAsked = true;
        pool.read([](SQLiteConnection &db) { return db.fetchValue<int>("SELECT x FROM t"); });
    });
    ASSERT_TRUE(corvane::testing::eventually([&] { return waitingAsked.load(); }));

    auto closed = std::async(std::launch::async, [&] { pool.closeForReading(); });
    // The read between two statements holds its reader until it goes on.
    EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout) << "returned under a read";
    closing.count_down();
    const bool returned = closed.wait_for(10s) == std::future_status::ready;
    letGo = true;
    ASSERT_TRUE(returned) << "the close did not end the reads";
    for (auto &read : reads)
        EXPECT_EQ(read.get(), SQLITE_INTERRUPT);
    EXPECT_FALSE(ranAfterTheClose) << "a statement ran after the close";

    EXPECT_EQ(endingOf([&] { countRows(pool, "SELECT count(*) FROM t"); }), SQLITE_INTERRUPT);
    EXPECT_EQ(endingOf([&] {
                  pool.readWithLargeCache(
                      [](SQLiteConnection &db) { return db.fetchValue<int>("SELECT x FROM t"); });
              }),
              SQLITE_INTERRUPT);
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(pool.write([](SQLiteConnection &db) {
        return *db.fetchValue<int>("SELECT count(*) FROM t");
    }),
              2);
}

// A program that opens the index while another holds it a moment (as the last connection of
// one that is closing does, emptying the log) waits for the lock from its first statement on.
TEST(DatabasePoolTest, AnOpenWaitsOutAMomentsLockFromItsFirstStatement) {
    TemporaryFolder folder;
    const auto file = folder / "held.sqlite";
    DatabasePool::open(file).write([](SQLiteConnection &db) {
        db.executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    });
    auto other = SQLiteConnection::open(file, SQLiteConnection::OpenMode::readWriteCreate);
    other->executeScript("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
    std::promise<void> opening;
    auto release = std::async(std::launch::async, [&] {
        opening.get_future().wait();
        // No event tells that the open has begun waiting: the lock is held for a span.
        std::this_thread::sleep_for(200ms);
        other->executeScript("COMMIT");
        other.reset();
    });
    opening.set_value();
    EXPECT_NO_THROW({
        auto pool = DatabasePool::open(file);
        EXPECT_EQ(countRows(pool, "SELECT COUNT(*) FROM notes"), 0);
    });
    release.get();
}

TEST(DatabasePoolTest, AFileThatIsNotADatabaseFailsToOpenAndIsLeftAsItWas) {
    TemporaryFolder folder;
    const std::string content = "these are not the pages you are looking for\n";
    std::ofstream(folder / "notes.sqlite") << content;
    try {
        DatabasePool::open(folder / "notes.sqlite");
        FAIL() << "opened";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    std::ifstream in(folder / "notes.sqlite");
    std::string read((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(read, content);
}

TEST(SQLiteConnectionTest, RecordsTheTablesStatementsReadAndChange) {
    auto connection =
        SQLiteConnection::open(":memory:", SQLiteConnection::OpenMode::readWriteCreate);
    connection->executeScript(
        "PRAGMA foreign_keys = ON;"
        "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
        "CREATE TABLE children (id INTEGER PRIMARY KEY, parent_id INTEGER"
        " REFERENCES parents(id) ON DELETE CASCADE, text TEXT);"
        "CREATE VIRTUAL TABLE texts USING fts5(text, content='children', content_rowid='id');"
        "CREATE TRIGGER children_after_insert AFTER INSERT ON children BEGIN"
        " INSERT INTO texts (rowid, text) VALUES (new.id, new.text); END;"
        "CREATE TABLE unrelated (id INTEGER PRIMARY KEY);"
        "INSERT INTO parents VALUES (1);");
    struct Case {
        const char *sql;
        TableSet read;
        TableSet written;
    };
    const Case cases[] = {
        {"SELECT count(*) FROM Parents", {"parents"}, {}},
        {"SELECT p.id FROM parents p JOIN children c ON c.parent_id = p.id",
         {"parents", "children"},
         {}},
        // A trigger's writes count with the statement that fires it.
        {"INSERT INTO children (parent_id, text) VALUES (1, 'hello')",
         {"parents", "children"},
         {"children", "texts"}},
        // So do the rows a foreign key's action deletes.
        {"DELETE FROM parents", {}, {"parents", "children"}},
        {"DROP TABLE unrelated", {}, {"unrelated"}},
    };
    for (const auto &c : cases) {
        connection->beginTrackingTables();
        connection->prepare(c.sql).execute();
        auto access = connection->endTrackingTables();
        for (const auto &table : c.read)
            EXPECT_TRUE(access.read.contains(table)) << c.sql << " read " << table;
        for (const auto &table : c.written)
            EXPECT_TRUE(access.written.contains(table)) << c.sql << " changed " << table;
        if (c.written.empty()) {
            EXPECT_TRUE(access.written.empty()) << c.sql;
        }
    }
    // Outside tracking nothing is recorded.
    connection->prepare("SELECT * FROM parents").execute();
    EXPECT_TRUE(connection->endTrackingTables().read.empty());
}

TEST(SQLiteConnectionTest, AStatementUsedAgainStartsAfreshAndReportsItsTables) {
    auto connection =
        SQLiteConnection::open(":memory:", SQLiteConnection::OpenMode::readWriteCreate);
    connection->executeScript("CREATE TABLE t (i INTEGER);"
                              "CREATE TABLE log (i INTEGER);"
                              "INSERT INTO t VALUES (1), (2), (3);");
    const char *select = "SELECT i FROM t ORDER BY i";
    {
        auto first = connection->prepare(select);
        ASSERT_TRUE(first.step());
        ASSERT_TRUE(first.step());
        // The same text while the first is still in use runs on its own.
        auto second = connection->prepare(select);
        ASSERT_TRUE(second.step());
        EXPECT_EQ(second.column<int>(0), 1);
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.column<int>(0), 3);
    }
    // Given back halfway through and with a value bound: the next user starts at the first row
    // with nothing bound.
    {
        auto half = connection->prepare("SELECT i, ? FROM t ORDER BY i");
        half.bind(1, 7);
        ASSERT_TRUE(half.step());
    }
    {
        auto again = connection->prepare("SELECT i, ? FROM t ORDER BY i");
        ASSERT_TRUE(again.step());
        EXPECT_EQ(again.column<int>(0), 1);
        EXPECT_TRUE(isNull(again.value(1)));
    }

    // Compiled while nothing was tracked, reused while tracked: its tables still count.
    connection->prepare("SELECT count(*) FROM t").execute();
    connection->beginTrackingTables();
    connection->prepare("SELECT count(*) FROM t").execute();
    EXPECT_EQ(connection->endTrackingTables().read, TableSet{"t"});

    // A trigger added after the statement was kept: SQLite compiles the statement anew on its
    // next run, and from then on the trigger's table counts with it too.
    const char *insert = "INSERT INTO t VALUES (9)";
    connection->prepare(insert).execute();
    connection->executeScript("CREATE TRIGGER t_logged AFTER INSERT ON t BEGIN"
                              " INSERT INTO log VALUES (new.i); END;");
    connection->prepare(insert).execute();
    connection->beginTrackingTables();
    connection->prepare(insert).execute();
    auto access = connection->endTrackingTables();
    EXPECT_TRUE(access.written.contains("log"));
    EXPECT_EQ(connection->fetchValue<int>("SELECT count(*) FROM log"), 2);

    // More texts than the cache keeps: each still gives its own result.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 3 * int(StatementCache::capacity); ++n)
            EXPECT_EQ(connection->fetchValue<int>("SELECT " + std::to_string(n)), n);
    }

    // A statement may outlive its connection.
    auto survivor = connection->prepare(select);
    connection.reset();
}

TEST(MigratorTest, AppliesMissingMigrationsOnceInOrder) {
    TemporaryFolder folder;
    auto pool = DatabasePool::open(folder / "m.sqlite");
    auto log = [](std::string step) {
        return [step](SQLiteConnection &db) {
            db.execute("CREATE TABLE IF NOT EXISTS log (step TEXT)");
            db.execute("INSERT INTO log (step) VALUES (?)", step);
        };
    };
    Migrator first;
    first.registerMigration("one", log("one")).registerMigration("two", log("two"));
    first.migrate(pool);
    first.migrate(pool);

    Migrator later = first;
    later.registerMigration("three", log("three"));
    later.migrate(pool);
    later.migrate(pool);

    // A file written by a newer program may know identifiers this one does not.
    pool.write([](SQLiteConnection &db) {
        db.execute(std::string("INSERT INTO ") + std::string(Migrator::appliedTable) +
                       " (identifier) VALUES (?)",
                   "from-the-future");
    });
    later.migrate(pool);

    auto [steps, applied] = pool.read([](SQLiteConnection &db) {
        return std::pair(db.fetchValues<std::string>("SELECT step FROM log ORDER BY rowid"),
                         Migrator::appliedIdentifiers(db));
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(applied, (std::vector<std::string>{"one", "two", "three", "from-the-future"}));
    EXPECT_EQ(
        pool.write([](SQLiteConnection &db) { return *db.fetchValue<int>("PRAGMA foreign_keys"); }),
        1);
}

TEST(MigratorTest, AFailedMigrationIsRolledBackAndStopsTheRun) {
    struct Case {
        const char *name;
        Migrator::Body failing;
        int code;
    };
    const Case cases[] = {
        {"a statement fails",
         [](SQLiteConnection &db) {
             db.execute("INSERT INTO parents (id) VALUES (2)");
             db.execute("INSERT INTO no_such_table VALUES (1)");
         },
         SQLITE_ERROR},
        // Enforcement is off while a migration runs; the check before its commit catches it.
        {"a foreign key is left dangling",
         [](SQLiteConnection &db) {
             db.execute("INSERT INTO parents (id) VALUES (2)");
             db.execute("INSERT INTO children (parent_id) VALUES (99)");
         },
         SQLITE_CONSTRAINT},
    };
    for (const auto &c : cases) {
        TemporaryFolder folder;
        auto pool = DatabasePool::open(folder / "m.sqlite");
        bool thirdRan = false;
        Migrator migrator;
        migrator
            .registerMigration("schema",
                               [](SQLiteConnection &db) {
                                   db.executeScript(
                                       "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
                                       "CREATE TABLE children (parent_id INTEGER REFERENCES "
                                       "parents(id));");
                               })
            .registerMigration("failing", c.failing)
            .registerMigration("third", [&](SQLiteConnection &) { thirdRan = true; });
        try {
            migrator.migrate(pool);
            ADD_FAILURE() << c.name << ": migrated";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
        }
        EXPECT_FALSE(thirdRan) << c.name;
        pool.read([&](SQLiteConnection &db) {
            EXPECT_EQ(Migrator::appliedIdentifiers(db), std::vector<std::string>{"schema"})
                << c.name;
            EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM parents"), 0) << c.name;
        });
        EXPECT_EQ(pool.write([](SQLiteConnection &db) {
            return *db.fetchValue<int>("PRAGMA foreign_keys");
        }),
                  1)
            << c.name;
    }
}

namespace {

// Makes every ROLLBACK fail while switched on, as a failing disk or a broken connection would.
struct RefusedRollback {
    static inline std::atomic<bool> on{false};

    static int authorize(void *, int action, const char *operation, const char *, const char *,
                         const char *) {
        if (on && action == SQLITE_TRANSACTION && operation && std::string(operation) == "ROLLBACK")
            return SQLITE_DENY;
        return SQLITE_OK;
    }

    DatabaseConfiguration configuration() const {
        DatabaseConfiguration result;
        result.maximumReaderCount = 1;
        result.prepareConnection = [](SQLiteConnection &db) {
            sqlite3_set_authorizer(db.handle(), &RefusedRollback::authorize, nullptr);
        };
        return result;
    }

    RefusedRollback() { on = true; }
    ~RefusedRollback() { on = false; }
};

} // namespace

// A connection whose rollback failed is still inside its transaction; it must not serve again.
TEST(DatabasePoolTest, AConnectionThatCouldNotRollBackIsReplaced) {
    TemporaryFolder folder;
    std::optional<DatabasePool> pool;
    {
        RefusedRollback refused;
        pool = DatabasePool::open(folder / "r.sqlite", refused.configuration());
        pool->write([](SQLiteConnection &db) { db.execute("CREATE TABLE t (x INTEGER)"); });
        EXPECT_THROW(pool->read([](SQLiteConnection &db) {
            db.fetchValue<int>("SELECT count(*) FROM t");
            throw std::runtime_error("the reader gave up");
        }),
                     std::runtime_error);
        EXPECT_THROW(pool->readWithLargeCache([](SQLiteConnection &db) {
            db.fetchValue<int>("SELECT count(*) FROM t");
            throw std::runtime_error("the reader with the large cache gave up");
        }),
                     std::runtime_error);
        EXPECT_THROW(pool->write([](SQLiteConnection &db) {
            db.execute("INSERT INTO t VALUES (1)");
            throw std::runtime_error("the writer gave up");
        }),
                     std::runtime_error);
    }
    // The writer's half-done insert is gone; the reader sees the newest commit, not its old
    // snapshot.
    pool->write([](SQLiteConnection &db) { db.execute("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(pool->read(
                  [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT sum(x) FROM t"); }),
              2);
    EXPECT_EQ(pool->readWithLargeCache(
                  [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT sum(x) FROM t"); }),
              2);
}

TEST(MigratorTest, AConnectionLeftWithoutForeignKeysIsReported) {
    TemporaryFolder folder;
    RefusedRollback refused;
    auto pool = DatabasePool::open(folder / "m.sqlite", refused.configuration());
    Migrator migrator;
    migrator.registerMigration("failing", [](SQLiteConnection &db) {
        db.execute("CREATE TABLE t (x INTEGER)");
        db.execute("INSERT INTO no_such_table VALUES (1)");
    });
    try {
        migrator.migrate(pool);
        FAIL() << "migrated";
    } catch (const DatabaseError &error) {
        EXPECT_NE(std::string(error.what()).find("foreign keys could not be turned back on"),
                  std::string::npos)
            << error.what();
    }
    RefusedRollback::on = false;
    EXPECT_EQ(
        pool.write([](SQLiteConnection &db) { return *db.fetchValue<int>("PRAGMA foreign_keys"); }),
        1);
}

TEST(DatabaseObservationTest, RefetchesAfterCommitsThatTouchWhatItReads) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    Collector<std::vector<std::string>> names;
    auto observation = pool.observe(
        [](SQLiteConnection &db) {
            return db.fetchValues<std::string>(
                "SELECT p.name FROM parents p LEFT JOIN children c ON c.parent_id = p.id "
                "GROUP BY p.id ORDER BY p.name");
        },
        [&](std::vector<std::string> value) { names.add(std::move(value)); },
        [](const std::exception &error) { ADD_FAILURE() << error.what(); });
    ASSERT_TRUE(names.waitFor(1));

    // A commit to a table the query does not read, and a write that rolls back, bring nothing;
    // the commit after them does.
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO other (value) VALUES ('x')"); });
    EXPECT_THROW(pool.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO parents (name) VALUES ('rolled back')");
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO parents (name) VALUES ('a')"); });
    ASSERT_TRUE(names.waitFor(2));

    // A table read only through a join counts as well.
    pool.write(
        [](SQLiteConnection &db) { db.execute("INSERT INTO children (parent_id) VALUES (1)"); });
    ASSERT_TRUE(names.waitFor(3));

    using Names = std::vector<std::string>;
    EXPECT_EQ(names.values(), (std::vector<Names>{{}, {"a"}, {"a"}}));
}

TEST(DatabaseObservationTest, EndsWhenItsHandleGoesAndLetsGoOfItsCallbacks) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    Collector<int> counts;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watched = token;
    {
        auto observation = pool.observe(
            [](SQLiteConnection &db) {
                return *db.fetchValue<int>("SELECT count(*) FROM parents");
            },
            [&counts, token](int count) { counts.add(count); }, [](const std::exception &) {});
        token.reset();
        ASSERT_TRUE(counts.waitFor(1));
        EXPECT_TRUE(observation.isActive());
    }
    // The handle's destructor joined the observation: its callbacks are gone, none can run.
    EXPECT_TRUE(watched.expired());
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO parents (name) VALUES ('a')"); });
    EXPECT_EQ(counts.values(), std::vector<int>{0});

    // Ending it from inside its own callback neither deadlocks nor delivers again.
    Collector<int> once;
    DatabaseObservation selfEnding;
    std::latch started(1);
    selfEnding = pool.observe(
        [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT count(*) FROM parents"); },
        [&](int count) {
            started.wait();
            once.add(count);
            selfEnding.cancel();
        },
        [](const std::exception &) {});
    started.count_down();
    ASSERT_TRUE(once.waitFor(1));
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO parents (name) VALUES ('b')"); });
    EXPECT_EQ(once.values(), std::vector<int>{1});
}

TEST(DatabaseObservationTest, AFailingFetchReportsOnceAndEnds) {
    TemporaryFolder folder;
    auto pool = openPool(folder);
    Collector<std::string> errors;
    Collector<int> values;
    auto observation = pool.observe(
        [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT count(*) FROM missing"); },
        [&](int value) { values.add(value); },
        [&](const std::exception &error) { errors.add(error.what()); });
    ASSERT_TRUE(errors.waitFor(1));
    EXPECT_NE(errors.values()[0].find("no such table: missing"), std::string::npos);
    observation.cancel();
    EXPECT_FALSE(observation.isActive());
    EXPECT_TRUE(values.values().empty());
    EXPECT_EQ(errors.values().size(), 1u);
}

TEST(DatabaseObservationTest, WorksOnAnInMemoryDatabase) {
    auto pool = DatabasePool::inMemory();
    pool.write([](SQLiteConnection &db) { db.execute("CREATE TABLE t (x)"); });
    Collector<int> counts;
    auto observation = pool.observe(
        [](SQLiteConnection &db) { return *db.fetchValue<int>("SELECT count(*) FROM t"); },
        [&](int count) { counts.add(count); }, [](const std::exception &) {});
    ASSERT_TRUE(counts.waitFor(1));
    pool.write([](SQLiteConnection &db) { db.execute("INSERT INTO t VALUES (1)"); });
    ASSERT_TRUE(counts.waitFor(2));
    EXPECT_EQ(counts.values(), (std::vector<int>{0, 1}));
}
