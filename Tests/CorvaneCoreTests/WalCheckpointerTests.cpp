#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/WalCheckpointer.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

// A writer that wants its commits copied waits for a copy begun after it asks: one already under
// way may have begun before them. A copy that cannot open its connection ends the wait as well,
// told apart from one that ran, so that the writer does not copy the whole log itself.
TEST(WalCheckpointer, ACopyWaitedForIsOneBegunAfterTheAsking) {
    std::atomic<int> tries = 0;
    std::promise<void> firstBegun, firstMayEnd, secondMayEnd;
    std::shared_future<void> firstEnds = firstMayEnd.get_future().share();
    std::shared_future<void> secondEnds = secondMayEnd.get_future().share();
    auto clock = std::make_shared<ManualClock>();
    // Ended before the checkpointer goes, whose end lets a wait still under way return.
    std::future<bool> waiting;
    WalCheckpointer checkpointer(
        [&]() -> std::unique_ptr<SQLiteConnection> {
            if (++tries == 1) {
                firstBegun.set_value();
                firstEnds.wait();
            } else {
                secondEnds.wait();
            }
            throw std::runtime_error("database is locked");
        },
        [] {}, {1h, 1h}, {}, clock);
    checkpointer.logGrew();
    firstBegun.get_future().wait();

    waiting = std::async(std::launch::async, [&] { return checkpointer.copyAndWait(1h); });
    firstMayEnd.set_value();
    EXPECT_TRUE(corvane::testing::eventually([&] { return tries == 2; }));
    EXPECT_NE(waiting.wait_for(0s), std::future_status::ready)
        << "the copy under way when it asked ended the wait";
    secondMayEnd.set_value();
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(waiting.get()) << "a copy that never ran was taken for done";
}

} // namespace
