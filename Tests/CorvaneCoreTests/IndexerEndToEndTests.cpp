// The indexer with the real parts around it: files in a temporary folder, the inotify watcher,
// the SQLite store. An agent appends a line; the store has it.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemWallClock.h"
#include "Support/Eventually.h"
#include "Support/IndexingTestSupport.h"
#include "Support/ManualClock.h"
#include "Support/SmallDisk.h"
#include "Support/StubProvider.h"

#include "model/Bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::append;
using corvane::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

using corvane::testing::eventually;

// An agent that keeps one conversation per "<id>.jsonl" in its folder or the folders below it,
// one prompt per line.
// Each file is read from where its cursor ended; an unfinished last line waits for its end.
class LinesProvider : public corvane::testing::StubProvider {
public:
    LinesProvider(std::filesystem::path root, std::shared_ptr<FileSystemReading> fileSystem)
        : root_(std::move(root)), fileSystem_(std::move(fileSystem)) {}

    // Where each read of a file began, in order.
    std::vector<std::uint64_t> readOffsets() const {
        std::lock_guard guard(lock_);
        return readOffsets_;
    }

    std::vector<std::filesystem::path> storageRoots() const override { return {root_}; }

    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &from, IndexPass &) override {
        return DiscoveryBatch({}, {}, from.value_or(IndexCursor{}), false, {});
    }

    DiscoveryBatch discover(const std::optional<IndexCursor> &since,
                            const std::map<std::string, IngestCursor> &sourceCursors,
                            IndexPass &) override {
        std::vector<DiscoveredSession> sessions;
        std::vector<QueryChunk> chunks;
        std::vector<std::filesystem::path> files;
        // Conversations may lie in folders below the root, one per project.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root_))
            files.push_back(entry.path());
        for (const auto &file : files) {
            if (file.extension() != ".jsonl")
                continue;
            auto metadata = fileSystem_->metadata(file);
            if (!metadata)
                continue;
            const std::string sourceKey = "lines:" + file.stem().string();
            std::optional<IngestCursor> after;
            if (auto found = sourceCursors.find(sourceKey);
                found != sourceCursors.end() && !found->second.requiresFullReparse(*metadata))
                after = found->second;
            if (after && after->size == metadata->size)
                continue;

            const std::uint64_t offset = after ? after->byteOffset : 0;
            std::int64_t count = after && after->providerState
                                     ? std::stoll(bytes::toText(*after->providerState))
                                     : 0;
            {
                std::lock_guard guard(lock_);
                readOffsets_.push_back(offset);
            }
            const std::string text = bytes::toText(fileSystem_->read(
                file, offset, static_cast<std::int64_t>(metadata->size - offset)));

            const SessionKey key = *SessionKey::fromRawValue("claude:" + file.stem().string());
            std::vector<UserQuery> prompts;
            std::size_t consumed = 0;
            for (std::size_t end; (end = text.find('\n', consumed)) != std::string::npos;
                 consumed = end + 1)
                prompts.emplace_back(count++, text.substr(consumed, end - consumed));

            QueryChunk chunk;
            chunk.source = {sourceKey, ProviderID::claudeCode, QuerySource::Kind::transcript, file};
            chunk.queries[key] = std::move(prompts);
            chunk.mode = after ? QueryChunk::Mode::append : QueryChunk::Mode::replaceAll;
            chunk.cursor = IngestCursor{metadata->inode,
                                        metadata->size,
                                        metadata->modifiedAt,
                                        offset + consumed,
                                        {},
                                        bytes::fromText(std::to_string(count))};
            chunks.push_back(std::move(chunk));
            sessions.push_back(DiscoveredSession{
                key, ProviderID::claudeCode, ProviderSessionID(file.stem().string()), root_,
                std::nullopt, file, std::nullopt, std::nullopt, std::nullopt, metadata->modifiedAt,
                SessionOrigin::interactive, SessionAvailability::ok, std::nullopt});
        }
        return DiscoveryBatch(std::move(sessions), std::move(chunks), since.value_or(IndexCursor{}),
                              false, {});
    }

private:
    std::filesystem::path root_;
    std::shared_ptr<FileSystemReading> fileSystem_;
    mutable std::mutex lock_;
    std::vector<std::uint64_t> readOffsets_;
};

struct IndexerEndToEndTest : ::testing::Test {
    void SetUp() override { std::filesystem::create_directories(root); }

    void make(std::shared_ptr<FileSystemWatching> watcher, std::shared_ptr<Clock> clock) {
        provider = std::make_shared<LinesProvider>(root, fileSystem);
        auto projects = std::make_shared<ProjectResolver>(
            std::make_shared<SystemCommandRunner>(100ms), fileSystem, GitCommands{});
        indexer = std::make_unique<Indexer>(
            store, std::vector<std::shared_ptr<SessionProvider>>{provider}, std::move(watcher),
            fileSystem, projects, nullptr, std::move(clock));
    }

    std::vector<std::string> prompts(std::string_view id) {
        std::vector<std::string> texts;
        for (const auto &query : store->queries(*SessionKey::fromRawValue(id), 100))
            texts.push_back(query.previewText);
        return texts;
    }

    TemporaryFolder folder;
    std::filesystem::path root = folder / "agent";
    std::shared_ptr<SystemFileSystem> fileSystem = std::make_shared<SystemFileSystem>();
    std::shared_ptr<SQLiteSessionStore> store = std::make_shared<SQLiteSessionStore>(
        CorvaneDatabase::open(folder / "corvane.sqlite"), std::make_shared<SystemWallClock>());
    std::shared_ptr<LinesProvider> provider;
    std::unique_ptr<Indexer> indexer;

    void TearDown() override { indexer.reset(); }
};

} // namespace

TEST_F(IndexerEndToEndTest, ALineAnAgentWritesReachesTheStore) {
    append(root / "s1.jsonl", "an earlier prompt\n");
    make(std::make_shared<SystemFileWatcher>(0.05s), nullptr);
    indexer->start();
    indexer->settle();
    EXPECT_EQ(prompts("claude:s1"), std::vector<std::string>{"an earlier prompt"});

    append(root / "s1.jsonl", "fix the failing test\n");
    ASSERT_TRUE(eventually([&] { return prompts("claude:s1").size() == 2; }));
    EXPECT_EQ(prompts("claude:s1"),
              (std::vector<std::string>{"an earlier prompt", "fix the failing test"}));
    // Only what was new was read.
    EXPECT_EQ(provider->readOffsets().back(), std::string("an earlier prompt\n").size());

    // A new conversation, and a line that is still being written.
    append(root / "s2.jsonl", "a new conversation\nhalf a ");
    ASSERT_TRUE(eventually([&] { return prompts("claude:s2").size() == 1; }));
    append(root / "s2.jsonl", "line\n");
    ASSERT_TRUE(eventually([&] { return prompts("claude:s2").size() == 2; }));
    EXPECT_EQ(prompts("claude:s2"),
              (std::vector<std::string>{"a new conversation", "half a line"}));

    // A deleted transcript is no longer offered for resuming.
    ASSERT_TRUE(store->transcriptPath(*SessionKey::fromRawValue("claude:s1")));
    std::filesystem::remove(root / "s1.jsonl");
    // The removal's own pass may be running: the request is then folded into it.
    indexer->refresh(Indexer::RefreshReason::userRequested());
    indexer->settle();
    EXPECT_FALSE(store->transcriptPath(*SessionKey::fromRawValue("claude:s1")));
    EXPECT_TRUE(store->transcriptPath(*SessionKey::fromRawValue("claude:s2")));
}

TEST_F(IndexerEndToEndTest, WithoutInotifyWatchesTheSafetyPassFindsTheChange) {
    auto clock = std::make_shared<ManualClock>();
    make(std::make_shared<SystemFileWatcher>(0.05s,
                                             [](int, const char *, std::uint32_t) {
                                                 errno = ENOSPC;
                                                 return -1;
                                             }),
         clock);
    indexer->start();
    indexer->settle();
    clock->waitForSleepsStarted(1);

    append(root / "s1.jsonl", "written while nothing watches\n");
    clock->advance(60s);
    ASSERT_TRUE(eventually([&] { return prompts("claude:s1").size() == 1; }));
}

namespace {

// Lines of words that read as prompts, the same on every run.
std::string promptLines(int count, unsigned seed) {
    static const char *const words[] = {"fix",     "build",  "test",   "refactor", "login",
                                        "cache",   "parser", "index",  "query",    "window",
                                        "session", "remote", "folder", "branch",   "commit",
                                        "review",  "deploy", "metric", "latency",  "memory"};
    std::string text;
    for (int line = 0; line < count; ++line) {
        const int length = 8 + static_cast<int>(seed % 40);
        for (int word = 0; word < length; ++word) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % std::size(words)];
            text += word + 1 < length ? ' ' : '\n';
        }
    }
    return text;
}

// An indexer of one agent that keeps its conversations as lines in `root`, over the real file
// watcher and file system, writing to `store`.
std::unique_ptr<Indexer> linesIndexer(std::shared_ptr<SQLiteSessionStore> store,
                                      const std::filesystem::path &root) {
    auto fileSystem = std::make_shared<SystemFileSystem>();
    return std::make_unique<Indexer>(
        std::move(store),
        std::vector<std::shared_ptr<SessionProvider>>{
            std::make_shared<LinesProvider>(root, fileSystem)},
        std::make_shared<SystemFileWatcher>(0.05s), fileSystem,
        std::make_shared<ProjectResolver>(std::make_shared<SystemCommandRunner>(100ms), fileSystem,
                                          GitCommands{}),
        nullptr);
}

} // namespace

// The index on a small disk that another program filled while transcripts arrived. Once the
// filler goes the catch-up records every session, and the log it leaves does not fill the disk
// again: the file takes the log in as the catch-up goes (left to the end, the log held 17 MB
// beside a file of 4 KB, and the copy found no room to grow the file), the alert stays closed
// through the passes after it, and the log ends small.
TEST(IndexerOnASmallDiskTest, AfterTheFillerGoesTheCatchUpLeavesTheDiskRoomAndTheLogEndsSmall) {
    TemporaryFolder folder;
    // About twice the index the catch-up makes (15 MB).
    corvane::testing::SmallDisk disk(28u << 20);
    const auto root = folder / "agent";
    std::filesystem::create_directories(root);
    const auto file = folder / "corvane.sqlite";
    const auto log = std::filesystem::path(file.string() + "-wal");
    auto store = std::make_shared<SQLiteSessionStore>(CorvaneDatabase::open(file),
                                                      std::make_shared<SystemWallClock>());
    auto indexer = linesIndexer(store, root);
    std::mutex lock;
    std::vector<bool> told;
    indexer->onDiskFull = [&](bool full) {
        std::lock_guard guard(lock);
        told.push_back(full);
    };
    const auto toldSoFar = [&] {
        std::lock_guard guard(lock);
        return told;
    };
    const auto pass = [&] {
        indexer->refresh(Indexer::RefreshReason::userRequested());
        indexer->settle();
    };
    indexer->start();
    indexer->settle();

    disk.fill();
    constexpr int sessions = 40, promptsEach = 400;
    for (int session = 0; session < sessions; ++session)
        append(root / ("s" + std::to_string(session) + ".jsonl"),
               promptLines(promptsEach, static_cast<unsigned>(session) + 1));
    pass();
    ASSERT_EQ(toldSoFar(), std::vector<bool>{true});

    disk.freeFiller();
    pass();
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false}));
    for (const char *key : {"claude:s0", "claude:s39"})
        EXPECT_EQ(store->queries(*SessionKey::fromRawValue(key), 1000).size(),
                  std::size_t(promptsEach))
            << key;
    for (int round = 0; round < 3; ++round) {
        append(root / "s1.jsonl", "a prompt after the catch-up\n");
        pass();
    }
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false})) << "the disk filled again";
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(log) < (1u << 20); }))
        << "the log still holds " << std::filesystem::file_size(log) << " bytes";
    EXPECT_NO_THROW(store->database().verify());
    indexer.reset();
}

// At start-up with 2.5 MiB left on the index's disk and 60 new conversations to catch up, the
// catch-up goes into the file as it is written, its log started over within what the room
// leaves: left to the bounds of the database's size, one slice of it put 2.4 MB into the log,
// which the copy then found no room for, and the disk stayed full with every write working and
// nothing told. Once the disk fills, by the writes or by the upkeep after them (the merges, the
// copy), that is told, and told again once the disk has room, with every session recorded.
TEST(IndexerOnASmallDiskTest, AtStartUpTheCatchUpKeepsItsLogWithinTheRoomAndAFullDiskIsTold) {
    TemporaryFolder folder;
    corvane::testing::SmallDisk disk(256u << 20);
    const auto root = folder / "agent";
    std::filesystem::create_directories(root);
    const auto file = folder / "corvane.sqlite";
    const auto log = std::filesystem::path(file.string() + "-wal");
    std::mutex lock;
    std::vector<bool> told;
    const auto toldSoFar = [&] {
        std::lock_guard guard(lock);
        return told;
    };
    struct Started {
        std::shared_ptr<SQLiteSessionStore> store;
        std::unique_ptr<Indexer> indexer;
    };
    // As the application starts: the upkeep held until the first pass has settled, and the
    // full disk told by the indexer's writes and by the upkeep alike.
    const auto start = [&] {
        Started started;
        started.store = std::make_shared<SQLiteSessionStore>(
            CorvaneDatabase::open(file, WalCheckpointer::UpkeepStart::held),
            std::make_shared<SystemWallClock>());
        started.indexer = linesIndexer(started.store, root);
        const auto tell = [&](bool full) {
            std::lock_guard guard(lock);
            told.push_back(full);
        };
        started.indexer->onDiskFull = tell;
        started.store->database().writer.onUpkeepDiskFull(tell);
        started.indexer->start();
        started.indexer->settle();
        started.store->database().writer.allowUpkeep();
        return started;
    };
    const auto write = [&](int from, int count) {
        for (int session = from; session < from + count; ++session)
            append(root / ("s" + std::to_string(session) + ".jsonl"),
                   promptLines(40, static_cast<unsigned>(session) + 1));
    };
    const auto recorded = [](SQLiteSessionStore &store) {
        return store.database().writer.read([](SQLiteConnection &db) {
            return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM sessions").value_or(0);
        });
    };

    write(0, 65);
    {
        Started first = start();
        ASSERT_EQ(recorded(*first.store), 65);
    }
    constexpr std::uintmax_t room = 5u << 19;
    disk.fill(room);
    write(65, 60);
    Started again = start();
    EXPECT_EQ(recorded(*again.store), 125) << "the catch-up's writes fit";
    EXPECT_LT(std::filesystem::file_size(log), room / 2) << "the log took the room its copy needs";
    EXPECT_TRUE(eventually([&] { return !toldSoFar().empty() && toldSoFar().back(); }))
        << "the disk is full (" << disk.room() << " bytes left) and nothing said so";

    disk.freeFiller();
    append(root / "s1.jsonl", "a prompt once there is room\n");
    again.indexer->refresh(Indexer::RefreshReason::userRequested());
    again.indexer->settle();
    EXPECT_TRUE(eventually([&] { return !toldSoFar().empty() && !toldSoFar().back(); }))
        << "the disk has room and is still told full";
    EXPECT_EQ(recorded(*again.store), 125);
    EXPECT_EQ(again.store->queries(*SessionKey::fromRawValue("claude:s1"), 100).size(), 41u);
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(log) < (1u << 20); }))
        << "the log still holds " << std::filesystem::file_size(log) << " bytes";
    EXPECT_NO_THROW(again.store->database().verify());
    again.indexer.reset();
}

TEST_F(IndexerEndToEndTest, AChangeDeepInThousandsOfFoldersIsFound) {
    for (int project = 0; project < 3000; ++project)
        std::filesystem::create_directories(root / "projects" /
                                            ("-work-p" + std::to_string(project)) / "subagents");
    make(std::make_shared<SystemFileWatcher>(0.05s), nullptr);
    indexer->start();
    indexer->settle();

    append(root / "projects" / "-work-p2999" / "deep.jsonl", "found below\n");
    ASSERT_TRUE(eventually([&] { return prompts("claude:deep").size() == 1; }));
    // A folder made after the start is watched as well.
    append(root / "projects" / "-work-new" / "late.jsonl", "in a new folder\n");
    ASSERT_TRUE(eventually([&] { return prompts("claude:late").size() == 1; }));
}
