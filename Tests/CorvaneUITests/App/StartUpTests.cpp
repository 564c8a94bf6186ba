#include "CorvaneUI/App/StartUp.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"

#include "Support/OtherAccount.h"
#include "Support/UnwritableFile.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// A start in an empty home: no agents, an empty database; the first index pass finds nothing.
struct StartUpFixture {
    QTemporaryDir folder;
    std::filesystem::path root = folder.path().toStdString();
    DefaultsStore defaults{(root / "defaults.json").string()};
    Background background;
    StartUp startUp{environment(), defaults, background};

    StartUp::Environment environment() const {
        StartUp::Environment made;
        made.dataHome = root / "data";
        made.home = root / "home";
        made.firstList = SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false,
                                       false, SessionFilter::Sort::created, true, std::nullopt);
        made.pinnedTabs = made.firstList;
        made.pinnedTabs->pinnedOnly = true;
        return made;
    }

    bool waitFor(const std::function<bool()> &done) {
        return QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return done();
            },
            20'000);
    }
};

std::string contentsOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An index file with a few hundred pages of rows, closed.
std::filesystem::path filledIndex(const std::filesystem::path &dataHome) {
    const auto file = dataHome / "Corvane" / "corvane.sqlite";
    std::filesystem::create_directories(file.parent_path());
    auto database = core::CorvaneDatabase::open(file);
    database.writer.write([](core::SQLiteConnection &db) {
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < 3000) INSERT INTO ui_state (key, json) "
                   "SELECT 'key ' || i, hex(randomblob(200)) FROM n");
    });
    return file;
}

// Pieces of the prompt index written while the first list is up, which the store's upkeep
// merges down in the next pause it may run in: one piece per table for each commit.
void writePromptPieces(const core::DatabasePool &writer, int commits) {
    for (int round = 0; round < commits; ++round)
        writer.write([&](core::SQLiteConnection &db) {
            for (int row = 1; row <= 20; ++row)
                db.execute("INSERT OR REPLACE INTO queries_fts (rowid, text_folded) VALUES (?, ?)",
                           round * 1000 + row, "fix the parser " + std::to_string(round));
        });
}

int promptPieces(const core::DatabasePool &writer) {
    return writer.read([](core::SQLiteConnection &db) {
        return db.fetchValue<int>("SELECT count(DISTINCT segid) FROM queries_fts_idx").value();
    });
}

// Whether the log has been copied into the file and started over: emptied, or holding the one
// page its fresh start rewrites.
bool logStartedOver(const std::filesystem::path &database) {
    std::error_code error;
    const auto size = std::filesystem::file_size(database.string() + "-wal", error);
    return error || size <= 32 + 24 + 4096;
}

// The first index pass waits for the first list to be shown: it starts when the application
// allows it, or when the hold has passed without word. Nothing that reads the whole store runs
// beside that list: the check of every page, then the pass, then the store's upkeep, in turn.
// The upkeep waits for the pass even where the log is copied in a pause before it: an upkeep let
// run would merge the prompt index in that pause's first moment, before the copy.
TEST(StartUp, TheFirstIndexPassWaitsForTheFirstListOrTheEndOfTheHold) {
    struct Case {
        const char *name;
        std::chrono::milliseconds hold;
        bool allowed;
    };
    constexpr int commits = 12;
    for (const Case &c : {Case{"allowed", 1h, true}, Case{"hold over", 0ms, false}}) {
        SCOPED_TRACE(c.name);
        StartUpFixture f;
        f.startUp.indexingHold = c.hold;
        std::vector<std::string> steps;
        QObject::connect(&f.startUp, &StartUp::indexCheckChanged, [&] {
            steps.push_back(f.startUp.indexCheck() == StartUp::IndexCheck::running ? "checking"
                                                                                   : "checked");
        });
        QObject::connect(&f.startUp.indexStatus(), &IndexStatus::hasSettledChanged,
                         [&] { steps.push_back("pass settled"); });
        detach(f.startUp.run(), "start-up under test");
        ASSERT_TRUE(f.waitFor([&] { return f.startUp.isReady(); }));
        ASSERT_TRUE(f.startUp.services()->store()) << "opened ahead and handed to the core";
        // Read beside the rest of the sequence, it is there once the windows may be made.
        const auto first = f.startUp.takeFirstList();
        ASSERT_TRUE(first) << "the first list read ahead";
        EXPECT_EQ(first->first, *f.environment().firstList);
        EXPECT_FALSE(f.startUp.takeFirstList()) << "handed over once";
        EXPECT_TRUE(f.startUp.takePinnedTabs()) << "the pinned tabs read ahead";
        EXPECT_FALSE(f.startUp.takePinnedTabs()) << "handed over once";
        const auto &database = f.startUp.services()->store()->database().writer;
        if (c.allowed) {
            EventLoop::drain();
            EXPECT_FALSE(f.startUp.indexStatus().hasSettled()) << "held before the list";
            writePromptPieces(database, commits);
            EXPECT_TRUE(f.waitFor([&] {
                return logStartedOver(f.startUp.services()->configuration().databaseURL);
            })) << "the log is copied in the pause all the same";
            EXPECT_EQ(promptPieces(database), commits) << "the store's upkeep ran before the list";
            EXPECT_EQ(f.startUp.indexCheck(), StartUp::IndexCheck::waiting)
                << "the page check ran beside the first list";
            EXPECT_TRUE(steps.empty());
            f.startUp.allowIndexing();
        }
        EXPECT_TRUE(f.waitFor([&] { return f.startUp.indexStatus().hasSettled(); }));
        if (!c.allowed)
            writePromptPieces(database, commits);
        EXPECT_TRUE(f.waitFor([&] { return promptPieces(database) < commits; }))
            << "the store's upkeep still held after the pass";
        EXPECT_EQ(steps, (std::vector<std::string>{"checking", "checked", "pass settled"}));
        EXPECT_FALSE(f.startUp.failure().has_value());
    }
}

// What this process has read through read() and pread() so far, from the disk or its cache.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    for (std::string name; io >> name;) {
        std::uint64_t value = 0;
        io >> value;
        if (name == "rchar:")
            return value;
    }
    return 0;
}

// A quit early in a start destroys the start-up while the check of every page reads: the check
// is broken off at once, so that the process's end does not wait for it to read the whole file.
TEST(StartUp, GoingWhileTheIndexIsCheckedBreaksTheCheckOff) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    const auto file = root / "data" / "Corvane" / "corvane.sqlite";
    std::filesystem::create_directories(file.parent_path());
    core::CorvaneDatabase::open(file).writer.write([](core::SQLiteConnection &db) {
        db.execute("CREATE TABLE ballast (b BLOB)");
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160) "
                   "INSERT INTO ballast (b) SELECT zeroblob(1048576) FROM n");
    });
    const auto size = std::filesystem::file_size(file);
    DefaultsStore defaults{(root / "defaults.json").string()};
    Background background;
    StartUpFixture shape;
    StartUp::Environment environment = shape.environment();
    environment.dataHome = root / "data";
    environment.home = root / "home";
    auto startUp = std::make_unique<StartUp>(environment, defaults, background);
    startUp->indexingHold = 0ms;
    std::optional<std::uint64_t> checkBegan;
    QObject::connect(startUp.get(), &StartUp::indexCheckChanged, [&] {
        if (startUp->indexCheck() == StartUp::IndexCheck::running)
            checkBegan = bytesReadSoFar();
    });
    detach(startUp->run(), "start-up under test");
    // Once the check has read a tenth of the file, the start-up goes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EventLoop::drain();
            return checkBegan && bytesReadSoFar() - *checkBegan >= size / 10;
        },
        30'000));
    EXPECT_EQ(startUp->indexCheck(), StartUp::IndexCheck::running) << "the check read it all";
    startUp.reset();
    ASSERT_TRUE(background.pool().waitForDone(30'000));
    EXPECT_LT(bytesReadSoFar() - *checkBegan, size / 2) << "of a file of " << size << " bytes";
    EventLoop::drain();
}

// The store opens beside the search for the rest of the core: its failure is still the start's.
TEST(StartUp, ADatabaseThatCannotOpenFailsTheStart) {
    StartUpFixture f;
    std::filesystem::create_directories(f.root / "data" / "Corvane" / "corvane.sqlite");
    detach(f.startUp.run(), "start-up under test");
    ASSERT_TRUE(f.waitFor([&] { return f.startUp.failure().has_value(); }));
    EXPECT_FALSE(f.startUp.isReady());
    EXPECT_EQ(f.startUp.failure()->kind(), CorvaneError::Kind::databaseUnavailable);
}

// Random bytes inside the file leave it opening and its first list reading; the check of every
// page finds them before the first index pass writes anything, and the windows say so.
TEST(StartUp, AnIndexDamagedInsideFailsTheStartBeforeAnythingIsWrittenToIt) {
    StartUpFixture f;
    const auto file = filledIndex(f.root / "data");
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) / 2));
        for (int i = 0; i < 64 * 1024; ++i)
            bytes.put(static_cast<char>((i * 7919) ^ (i >> 3)));
    }
    const std::string damaged = contentsOf(file);
    f.startUp.indexingHold = 0ms;
    detach(f.startUp.run(), "start-up under test");
    ASSERT_TRUE(f.waitFor([&] { return f.startUp.failure().has_value(); }));
    const auto *unusable = f.startUp.failure()->as<CorvaneError::DatabaseUnavailable>();
    ASSERT_NE(unusable, nullptr) << f.startUp.failure()->what();
    EXPECT_EQ(unusable->file, file);
    EXPECT_EQ(unusable->fault, CorvaneError::DatabaseUnavailable::Fault::damaged);
    EXPECT_TRUE(f.startUp.indexStatus().hasSettled());
    EXPECT_EQ(contentsOf(file), damaged);
}

// A data folder another account could have put in place or written to holds the index, tmux's
// configuration and its socket: the start fails before anything is written or started there.
TEST(StartUp, ADataFolderAnotherUserCouldHaveChangedStartsNothing) {
    corvane::testing::OtherAccount other;
    struct Case {
        const char *name;
        mode_t mode;
        bool othersOwn;
    };
    const Case cases[] = {
        {"ours, open to every user's writes", 0777, false},
        {"another user's", 0755, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StartUpFixture f;
        const auto folder = f.root / "data" / "Corvane";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.othersOwn && !other.take(folder)) {
            std::cout << "skipped: a second account can only be made as root\n";
            continue;
        }
        f.startUp.indexingHold = 0ms;
        detach(f.startUp.run(), "start-up under test");
        ASSERT_TRUE(
            f.waitFor([&] { return f.startUp.isReady() || f.startUp.failure().has_value(); }));
        EXPECT_TRUE(f.startUp.failure().has_value());
        EXPECT_FALSE(f.startUp.services());
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "something was made in the folder";
    }
}

// With only the index file unwritable its sessions are still listed; no pass runs over and over
// to fail, and the windows are told why nothing new is recorded.
TEST(StartUp, AnIndexThatCanOnlyBeReadIsShownAndNoPassRunsOverIt) {
    StartUpFixture f;
    const auto file = filledIndex(f.root / "data");
    corvane::testing::UnwritableFile unwritable(file);
    if (!unwritable.held())
        GTEST_SKIP() << "writing could not be taken away from this process";
    f.startUp.indexingHold = 0ms;
    detach(f.startUp.run(), "start-up under test");
    ASSERT_TRUE(f.waitFor([&] { return f.startUp.isReady() || f.startUp.failure().has_value(); }));
    ASSERT_FALSE(f.startUp.failure().has_value()) << f.startUp.failure()->what();
    ASSERT_TRUE(f.startUp.readOnlyIndex());
    EXPECT_EQ(f.startUp.readOnlyIndex()->file, file);
    EXPECT_TRUE(f.startUp.readOnlyIndex()->cause);
    EXPECT_TRUE(f.waitFor([&] { return f.startUp.indexStatus().hasSettled(); }));
    EXPECT_TRUE(f.startUp.takeFirstList()) << "the list is read all the same";
    EXPECT_FALSE(f.startUp.failure().has_value());
}

// tmux is checked before the login shell answers, with the process's own PATH. When that PATH
// names another tmux than the login PATH does, the early check is set aside: here it fails, and
// the sessions are still held by the login PATH's tmux.
TEST(StartUp, AnEarlyTmuxCheckOfAnotherTmuxIsSetAside) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartUpFixture f;
    const auto early = f.root / "early";
    std::filesystem::create_directories(early);
    std::ofstream(early / "tmux") << "#!/bin/sh\ntouch '" << (f.root / "ran").string()
                                  << "'\necho 'not this tmux' >&2\nexit 1\n";
    std::filesystem::permissions(early / "tmux", std::filesystem::perms::owner_all);
    auto environment = f.environment();
    environment.processEnvironment = {{"PATH", early.string()}};
    StartUp startUp(environment, f.defaults, f.background);

    detach(startUp.run(), "start-up under test");
    ASSERT_TRUE(f.waitFor([&] { return startUp.isReady() || startUp.failure().has_value(); }));
    EXPECT_TRUE(startUp.isReady());
    EXPECT_TRUE(std::filesystem::exists(f.root / "ran")) << "checked before the login shell";
    EXPECT_EQ(startUp.hostingNotice(), std::nullopt);
    EXPECT_TRUE(f.waitFor([&] { return startUp.indexStatus().hasSettled(); }));
}

} // namespace
} // namespace corvane::ui
