#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/WalCheckpointer.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include "model/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

// A connection that cannot be opened at first (the file busy at its first use, say) is tried
// again a moment later: the log written meanwhile is still copied and emptied, with no commit
// after the failure to ask for it.
TEST(WalCheckpointer, ACheckpointerWhoseConnectionFailedTriesAgainAndCopiesTheLog) {
    corvane::testing::TemporaryFolder folder;
    const std::string file = (folder / "log.sqlite").string();
    auto writer = SQLiteConnection::open(file, SQLiteConnection::OpenMode::readWriteCreate);
    writer->fetchValue<std::string>("PRAGMA journal_mode = WAL");
    writer->executeScript("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('a');");

    std::atomic<int> tries = 0;
    std::atomic<bool> emptied = false;
    auto clock = std::make_shared<ManualClock>();
    WalCheckpointer checkpointer(
        [&] {
            if (tries++ == 0)
                throw std::runtime_error("database is locked");
            auto connection =
                SQLiteConnection::open(file, SQLiteConnection::OpenMode::readWriteCreate);
            connection->executeScript("SELECT 1 FROM sqlite_schema LIMIT 1");
            return connection;
        },
        [&] { emptied = true; }, {0ms, 1h}, {}, clock);
    checkpointer.committed();
    // The failed try, then the wait before the next.
    clock->waitForSleepsStarted(1);
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(emptied);
    clock->advance(1s);
    EXPECT_TRUE(corvane::testing::eventually([&] { return emptied.load(); }));
    EXPECT_EQ(tries, 2);
}

} // namespace
