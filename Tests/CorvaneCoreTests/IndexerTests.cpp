#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Remote/Machines/MachineScopedProvider.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/Eventually.h"
#include "Support/IndexingTestSupport.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::discoveredSession;
using corvane::testing::emptyBatch;
using corvane::testing::FakeProvider;
using namespace std::chrono_literals;

namespace {

using corvane::testing::eventually;

const MachineID machineM = *MachineID::fromRawValue("0123456789ab");
const MachineID machineN = *MachineID::fromRawValue("ba9876543210");

const ProviderInstance localClaude = ProviderInstance::local(ProviderID::claudeCode);
const ProviderInstance localCodex = ProviderInstance::local(ProviderID::codex);

SessionKey key(std::string_view text) {
    return *SessionKey::fromRawValue(text);
}

// Holds a provider call back until the test lets it go.
class Gate {
public:
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Called by the held call.
    void pass() {
        std::unique_lock guard(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return open_; });
    }
    void waitEntered(int count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return entered_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
    int entered_ = 0;
};

// The store side of the indexer, recording what it was told to write.
class FakeStore : public IngestionStore {
public:
    struct Applied {
        ProviderInstance instance;
        std::vector<DiscoveredSession> sessions;
        ProjectsByFolder projects;
        std::optional<IndexCursor> cursor;
        std::size_t chunks = 0;
    };

    std::vector<Applied> applied() const {
        std::lock_guard guard(lock_);
        return applied_;
    }
    std::vector<std::pair<std::optional<MachineID>, ProjectsByFolder>> appliedProjects() const {
        std::lock_guard guard(lock_);
        return appliedProjects_;
    }
    std::vector<SessionKey> marked() const {
        std::lock_guard guard(lock_);
        return marked_;
    }
    int sweeps() const {
        std::lock_guard guard(lock_);
        return sweeps_;
    }
    // How often an instance's source cursors were read whole.
    int wholeCursorReads() const {
        std::lock_guard guard(lock_);
        return wholeCursorReads_;
    }
    // A chunk of this source is refused, as the store refuses one that names another instance.
    void refuseSource(std::string key) {
        std::lock_guard guard(lock_);
        refusedSources_.insert(std::move(key));
    }
    // What happened, in order: "apply", "rebuild".
    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }

    void failNextApply() {
        std::lock_guard guard(lock_);
        failApply_ = true;
    }
    // While full, every write fails as SQLite fails one on a full disk.
    void setDiskFull(bool full) {
        std::lock_guard guard(lock_);
        diskFull_ = full;
    }
    // A disk with room for so many sessions a write: a larger write fails for space, a smaller
    // one fits. Absent: room for any.
    void setRoom(std::optional<std::size_t> sessions) {
        std::lock_guard guard(lock_);
        room_ = sessions;
    }
    // Called as a rebuild begins, outside the store's lock; set before the rebuild.
    std::function<void()> onRebuild;
    void failRebuild() {
        std::lock_guard guard(lock_);
        failRebuild_ = true;
    }
    void setTranscripts(const ProviderInstance &instance,
                        std::unordered_map<SessionKey, std::filesystem::path> transcripts) {
        std::lock_guard guard(lock_);
        transcripts_[instance] = std::move(transcripts);
    }
    void failTranscripts(const ProviderInstance &instance) {
        std::lock_guard guard(lock_);
        failingTranscripts_.insert(instance.description());
    }
    // Runs while the store lists an instance's transcripts.
    void onTranscripts(std::function<void()> action) {
        std::lock_guard guard(lock_);
        onTranscripts_ = std::move(action);
    }

    void apply(const DiscoveryBatch &batch, const ProviderInstance &instance,
               const ProjectsByFolder &projects,
               const std::optional<IndexCursor> &cursor) const override {
        std::lock_guard guard(lock_);
        if (failApply_) {
            failApply_ = false;
            throw std::runtime_error("disk full");
        }
        if (diskFull_ || (room_ && batch.sessions.size() > *room_))
            throw DatabaseError(SQLITE_FULL, "database or disk is full");
        applied_.push_back({instance, batch.sessions, projects, cursor, batch.queryChunks.size()});
        for (const auto &chunk : batch.queryChunks) {
            if (!refusedSources_.contains(chunk.source.key))
                sources_[instance].insert_or_assign(chunk.source.key, chunk.cursor);
        }
        if (cursor)
            cursors_.insert_or_assign(instance, *cursor);
        events_.push_back("apply");
    }
    void applyProjects(const ProjectsByFolder &projects,
                       const std::optional<MachineID> &machine) const override {
        std::lock_guard guard(lock_);
        appliedProjects_.emplace_back(machine, projects);
    }
    std::optional<IndexCursor> providerCursor(const ProviderInstance &instance) const override {
        std::lock_guard guard(lock_);
        auto found = cursors_.find(instance);
        if (found == cursors_.end())
            return std::nullopt;
        return found->second;
    }
    void apply(const QueryChunk &, const ProviderInstance &) const override {}
    std::optional<IngestCursor> cursor(const QuerySource &) const override { return std::nullopt; }
    std::map<std::string, IngestCursor>
    sourceCursors(const ProviderInstance &instance) const override {
        std::lock_guard guard(lock_);
        ++wholeCursorReads_;
        return storedSourceCursors(instance);
    }
    std::map<std::string, IngestCursor>
    sourceCursorsAmong(const ProviderInstance &instance,
                       const std::vector<std::string> &keys) const override {
        std::lock_guard guard(lock_);
        auto every = storedSourceCursors(instance);
        std::erase_if(every, [&](const auto &item) {
            return std::find(keys.begin(), keys.end(), item.first) == keys.end();
        });
        return every;
    }
    std::map<std::string, IngestCursor>
    storedSourceCursors(const ProviderInstance &instance) const {
        std::map<std::string, IngestCursor> result;
        if (auto written = sources_.find(instance); written != sources_.end())
            result = written->second;
        auto found = cursors_.find(instance);
        if (found == cursors_.end())
            return result;
        // The stored discovery cursor stands in for what the instance read so far.
        IngestCursor read;
        read.modifiedAt = found->second.lastSeenAt;
        result.insert_or_assign("source", read);
        return result;
    }
    std::unordered_map<SessionKey, std::filesystem::path> resumableTranscripts() const override {
        return {};
    }
    std::unordered_map<SessionKey, std::filesystem::path>
    resumableTranscripts(const ProviderInstance &instance) const override {
        std::function<void()> action;
        {
            std::lock_guard guard(lock_);
            ++sweeps_;
            if (failingTranscripts_.contains(instance.description()))
                throw std::runtime_error("database locked");
            action = onTranscripts_;
        }
        if (action)
            action();
        std::lock_guard guard(lock_);
        auto found = transcripts_.find(instance);
        return found == transcripts_.end() ? decltype(found->second){} : found->second;
    }
    void markTranscriptsDeleted(const std::vector<SessionKey> &keys) const override {
        std::lock_guard guard(lock_);
        marked_.insert(marked_.end(), keys.begin(), keys.end());
    }
    void rebuildDerivedData() const override {
        if (onRebuild)
            onRebuild();
        std::lock_guard guard(lock_);
        if (failRebuild_)
            throw std::runtime_error("cannot rebuild");
        cursors_.clear();
        events_.push_back("rebuild");
    }

private:
    mutable std::mutex lock_;
    mutable std::vector<Applied> applied_;
    mutable std::vector<std::pair<std::optional<MachineID>, ProjectsByFolder>> appliedProjects_;
    mutable std::vector<SessionKey> marked_;
    mutable std::vector<std::string> events_;
    mutable std::unordered_map<ProviderInstance, IndexCursor> cursors_;
    mutable int sweeps_ = 0;
    mutable int wholeCursorReads_ = 0;
    mutable std::unordered_map<ProviderInstance, std::map<std::string, IngestCursor>> sources_;
    std::set<std::string> refusedSources_;
    mutable bool failApply_ = false;
    bool diskFull_ = false;
    std::optional<std::size_t> room_;
    bool failRebuild_ = false;
    std::unordered_map<ProviderInstance, std::unordered_map<SessionKey, std::filesystem::path>>
        transcripts_;
    std::set<std::string> failingTranscripts_;
    std::function<void()> onTranscripts_;
};

// A watcher whose changes the test sends.
class FakeWatcher : public FileSystemWatching {
public:
    struct Watch {
        std::vector<std::filesystem::path> roots;
        StreamContinuation<FileChange> continuation;
    };

    Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) override {
        auto [stream, continuation] = Stream<FileChange>::make();
        std::lock_guard guard(lock_);
        watches_.push_back({roots, continuation});
        return std::move(stream);
    }

    // The watches whose reader has not stopped.
    std::vector<std::vector<std::filesystem::path>> live() const {
        std::lock_guard guard(lock_);
        std::vector<std::vector<std::filesystem::path>> result;
        for (const auto &watch : watches_) {
            if (!watch.continuation.isCancelled())
                result.push_back(watch.roots);
        }
        return result;
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return watches_.size();
    }
    // Sends a change to every live watch.
    void send(const std::filesystem::path &path) {
        std::lock_guard guard(lock_);
        for (auto &watch : watches_)
            watch.continuation.yield(FileChange{path, Date{}, {}});
    }

private:
    mutable std::mutex lock_;
    std::vector<Watch> watches_;
};

// Folders and files that exist, and paths whose lookup fails.
class FakeFileSystem : public FileSystemReading {
public:
    explicit FakeFileSystem(std::set<std::filesystem::path> existing,
                            std::set<std::filesystem::path> failing = {})
        : existing_(std::move(existing)), failing_(std::move(failing)) {}

    std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path &) override {
        return {};
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        std::lock_guard guard(lock_);
        if (failing_.contains(url))
            throw std::runtime_error("the computer does not answer");
        if (existing_.contains(url))
            return FileMetadata{1, 0, Date{}};
        return std::nullopt;
    }
    void remove(const std::filesystem::path &url) {
        std::lock_guard guard(lock_);
        existing_.erase(url);
    }
    Bytes read(const std::filesystem::path &) override { return {}; }
    Bytes read(const std::filesystem::path &, std::uint64_t, std::int64_t) override { return {}; }

private:
    std::mutex lock_;
    std::set<std::filesystem::path> existing_;
    std::set<std::filesystem::path> failing_;
};

// A remote computer's resolver that knows some folders at once and tells the rest later.
class FakeMachineResolver : public MachineProjectResolving {
public:
    explicit FakeMachineResolver(std::map<std::string, ProjectRef> known)
        : known_(std::move(known)) {}

    std::map<std::string, ProjectRef> projects(const std::vector<std::filesystem::path> &folders,
                                               Answered answered) override {
        std::lock_guard guard(lock_);
        answered_ = std::move(answered);
        std::map<std::string, ProjectRef> result;
        for (const auto &folder : folders) {
            auto found = known_.find(folder.string());
            if (found != known_.end())
                result.insert(*found);
        }
        return result;
    }
    void answerLater(std::map<std::string, ProjectRef> answers) {
        Answered answered;
        {
            std::lock_guard guard(lock_);
            answered = answered_;
        }
        answered(std::move(answers));
    }

private:
    std::mutex lock_;
    std::map<std::string, ProjectRef> known_;
    Answered answered_;
};

ProjectRef plainProject(const std::filesystem::path &path, std::optional<MachineID> machine = {}) {
    return ProjectRef{path, std::nullopt, std::nullopt, std::nullopt, false, std::move(machine)};
}

// A listed session kept under a working folder, or under a project folder when given.
SessionSummary listedIn(const SessionKey &session, std::filesystem::path working,
                        std::optional<std::filesystem::path> project = std::nullopt) {
    return SessionSummary(
        session, ProviderID::claudeCode, "a session", SessionSummary::DisplayNameSource::firstQuery,
        std::nullopt, std::move(working), std::move(project), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, Date{}, std::nullopt, SessionOrigin::interactive,
        SessionAvailability::ok, false, false, {}, std::nullopt, 1, {}, {});
}

struct IndexerTest : ::testing::Test {
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeWatcher> watcher = std::make_shared<FakeWatcher>();
    std::shared_ptr<FakeFileSystem> fileSystem =
        std::make_shared<FakeFileSystem>(std::set<std::filesystem::path>{"/w/app", "/t/exists"},
                                         std::set<std::filesystem::path>{"/t/error"});
    std::shared_ptr<FakeProvider> claude = std::make_shared<FakeProvider>(
        ProviderID::claudeCode, std::vector<std::filesystem::path>{"/home/.claude"});
    std::shared_ptr<FakeProvider> codex = std::make_shared<FakeProvider>(
        ProviderID::codex, std::vector<std::filesystem::path>{"/home/.codex"});
    std::shared_ptr<ProviderRegistry> registry;
    std::shared_ptr<MachineProjectResolvers> machineProjects =
        std::make_shared<MachineProjectResolvers>();
    // Declared before the indexer, so that no thread of the indexer outlives it.
    Gate gate;
    std::unique_ptr<Indexer> indexer;

    ProviderRegistry::MachinePorts ports(std::shared_ptr<FileSystemWatching> watch = nullptr) {
        return {fileSystem, watch ? watch : watcher, nullptr, std::nullopt};
    }

    void make(std::vector<std::shared_ptr<SessionProvider>> providers) {
        registry = std::make_shared<ProviderRegistry>(providers, ports());
        // Without git every folder of this computer is its own project, or missing.
        auto projects = std::make_shared<ProjectResolver>(
            std::make_shared<SystemCommandRunner>(100ms), fileSystem, GitCommands{});
        indexer = std::make_unique<Indexer>(store, registry, projects, machineProjects, clock);
    }

    // Records what the indexer tells of its disk; gives what it told so far, in order.
    std::function<std::vector<bool>()> recordDiskFull() {
        auto told = std::make_shared<std::pair<std::mutex, std::vector<bool>>>();
        indexer->onDiskFull = [told](bool full) {
            std::lock_guard guard(told->first);
            told->second.push_back(full);
        };
        return [told] {
            std::lock_guard guard(told->first);
            return told->second;
        };
    }

    void startAndSettle() {
        indexer->start();
        indexer->settle();
        // The safety timer is asleep.
        clock->waitForSleepsStarted(1);
    }

    void TearDown() override { indexer.reset(); }
};

} // namespace

TEST_F(IndexerTest, StartBootstrapsSweepsAndWatchesThenDiscoversInTheBacklogPass) {
    make({claude, codex});
    indexer->settle(); // before the start there is nothing to wait for
    startAndSettle();

    EXPECT_EQ(claude->bootstraps(), 1);
    EXPECT_EQ(codex->bootstraps(), 1);
    EXPECT_EQ(claude->discoveries(), 1);
    EXPECT_EQ(codex->discoveries(), 1);
    EXPECT_EQ(store->sweeps(), 2);
    // One watch for this computer over the roots of both instances, in registry order.
    EXPECT_EQ(watcher->live(),
              (std::vector<std::vector<std::filesystem::path>>{{"/home/.claude", "/home/.codex"}}));
}

TEST_F(IndexerTest, StartsWithoutInstances) {
    make({});
    startAndSettle();
    EXPECT_EQ(watcher->count(), 0u);
    EXPECT_EQ(store->sweeps(), 0);
    EXPECT_TRUE(indexer->parseHealth().empty());
}

TEST_F(IndexerTest, ABurstOfChangesMakesOnePassAfterTheLastOne) {
    make({claude});
    startAndSettle();

    for (std::size_t change = 1; change <= 10; ++change) {
        watcher->send("/home/.claude/projects/p/" + std::to_string(change) + ".jsonl");
        // This change's quiet time has begun; the one before was called off.
        clock->waitForSleepsStarted(1 + change);
        if (change < 10)
            clock->advance(100ms);
    }
    clock->advance(400ms);
    EXPECT_EQ(claude->bootstraps(), 1);
    clock->advance(100ms);
    ASSERT_TRUE(eventually([&] { return claude->bootstraps() == 2; }));
    indexer->settle();
    EXPECT_EQ(claude->bootstraps(), 2);
    EXPECT_EQ(claude->discoveries(), 2);
    EXPECT_EQ(store->sweeps(), 1) << "a file change does not sweep";
}

// An agent that writes a file of its own under its folder every few seconds (a log) asks for a
// pass each time: the passes run on the thread of the first, with no thread made for each.
TEST_F(IndexerTest, ChangesOneAfterAnotherPassOnTheThreadOfTheFirst) {
    make({claude});
    startAndSettle();
    std::mutex lock;
    std::set<pid_t> passedOn;
    claude->onDiscover([&](const auto &, const auto &) {
        std::lock_guard guard(lock);
        passedOn.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
        return emptyBatch();
    });
    for (std::size_t change = 1; change <= 5; ++change) {
        watcher->send("/home/.claude/logs.sqlite-shm");
        clock->waitForSleepsStarted(1 + change);
        clock->advance(500ms);
        ASSERT_TRUE(
            eventually([&] { return claude->discoveries() == 1 + static_cast<int>(change); }));
        indexer->settle();
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(passedOn.size(), 1u) << "a thread made for each change";
}

TEST_F(IndexerTest, AChangeDuringAPassEndsItAndOnePassFollowsTheQuietTime) {
    make({claude, codex});
    startAndSettle();
    claude->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    watcher->send("/home/.claude/a.jsonl");
    clock->waitForSleepsStarted(2);
    clock->advance(500ms);
    gate.waitEntered(1);

    watcher->send("/home/.claude/b.jsonl");
    clock->waitForSleepsStarted(3);
    gate.open();
    indexer->settle();
    // The pass stopped before its next instance.
    EXPECT_EQ(claude->discoveries(), 2);
    EXPECT_EQ(codex->discoveries(), 1);

    clock->advance(500ms);
    ASSERT_TRUE(eventually([&] { return codex->discoveries() == 2; }));
    indexer->settle();
    EXPECT_EQ(claude->discoveries(), 3);
    EXPECT_EQ(codex->discoveries(), 2);
}

// At a quit the indexer's stop reaches the run of an instance under way, which a provider ends
// between its files: the stop waits for no whole listing, and nothing counts as failed.
TEST_F(IndexerTest, AStopReachesTheRunOfAnInstanceUnderWay) {
    make({claude});
    startAndSettle();
    const auto health = indexer->parseHealth();
    std::atomic<bool> told = false;
    std::atomic<std::size_t> written = 0;
    claude->onDiscover([&](const auto &, const auto &) {
        const std::stop_token stop = claude->discoveryStop();
        written = store->applied().size();
        gate.pass();
        // As a provider between two files.
        told = !waitFor(stop, 10s);
        if (told)
            throw IndexPass::Stopped();
        return emptyBatch();
    });
    watcher->send("/home/.claude/a.jsonl");
    clock->waitForSleepsStarted(2);
    clock->advance(500ms);
    gate.waitEntered(1);
    indexer->stop();
    EXPECT_TRUE(told) << "the run under way was not told to stop";
    EXPECT_EQ(store->applied().size(), written);
    EXPECT_EQ(indexer->parseHealth(), health);
}

TEST_F(IndexerTest, ARequestFoldedIntoAPassThatAChangeEndedStillGetsItsPass) {
    make({claude, codex});
    startAndSettle();
    claude->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    watcher->send("/home/.claude/a.jsonl");
    clock->waitForSleepsStarted(2);
    clock->advance(500ms);
    gate.waitEntered(1);
    watcher->send("/home/.claude/b.jsonl");
    clock->waitForSleepsStarted(3);

    // A launch asks while the pass runs: the request is folded into that pass, which the
    // newer change is ending.
    indexer->refresh(Indexer::RefreshReason::sessionLaunched(key("claude:new")));
    gate.open();

    // Served at once, not only after the newer change's quiet time or the safety timer; and
    // settling waits for that pass, which takes over from the ended one without a gap.
    indexer->settle();
    EXPECT_EQ(codex->discoveries(), 2);
    EXPECT_EQ(codex->bootstraps(), 2);
}

TEST_F(IndexerTest, RequestsFoldedIntoAPassShapeItsNextCycle) {
    struct Case {
        const char *name;
        Indexer::RefreshReason folded;
        int bootstraps;
        int sweeps;
    };
    const std::vector<Case> cases{
        {"file change", Indexer::RefreshReason::fileChange("/home/.claude/x"), 1, 0},
        {"user request", Indexer::RefreshReason::userRequested(), 1, 1},
        {"backlog", Indexer::RefreshReason::backlog(), 0, 0},
    };
    for (const auto &c : cases) {
        claude = std::make_shared<FakeProvider>(ProviderID::claudeCode);
        store = std::make_shared<FakeStore>();
        make({claude});
        Gate gate;
        claude->onDiscover([&](const auto &, const auto &) {
            gate.pass();
            return emptyBatch();
        });

        gate.close();
        std::jthread pass([&] { indexer->refresh(Indexer::RefreshReason::projectsResolved()); });
        gate.waitEntered(1);
        indexer->refresh(c.folded); // returns at once
        gate.open();
        pass.join();

        EXPECT_EQ(claude->discoveries(), 2) << c.name;
        // What was listed before the request may have changed since: the cycle lists afresh.
        auto passes = claude->discoveryPasses();
        ASSERT_EQ(passes.size(), 2u) << c.name;
        EXPECT_NE(passes[0], passes[1]) << c.name;
        EXPECT_EQ(claude->bootstraps(), c.bootstraps) << c.name;
        EXPECT_EQ(store->sweeps(), c.sweeps) << c.name;
        indexer.reset();
    }
}

TEST_F(IndexerTest, AProviderWithMoreToReadGetsMoreCycles) {
    make({claude});
    int more = 3;
    claude->onDiscover([&](const auto &, const auto &) {
        DiscoveryBatch batch = emptyBatch();
        batch.hasMoreToRead = more-- > 0;
        return batch;
    });
    indexer->start();
    for (std::size_t pause = 1; pause <= 3; ++pause) {
        // The safety timer's sleep and one pause per cycle with more to read.
        clock->waitForSleepsStarted(1 + pause);
        clock->advance(50ms);
    }
    indexer->settle();
    EXPECT_EQ(claude->discoveries(), 4);
    EXPECT_EQ(claude->bootstraps(), 1) << "the backlog pass only discovers";
    // The backlog's cycles share the listings of the pass's first one.
    auto passes = claude->discoveryPasses();
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(std::count(passes.begin(), passes.end(), passes[0]), 4);
}

TEST_F(IndexerTest, ABacklogPassReadsSourceCursorsOnceAndSeesWhatEachCycleStored) {
    make({claude});
    store->refuseSource("refused");
    auto chunkAt = [](std::string source, std::uint64_t offset) {
        QueryChunk chunk;
        chunk.source.key = std::move(source);
        chunk.cursor.byteOffset = offset;
        return chunk;
    };
    std::vector<std::map<std::string, std::uint64_t>> seen;
    int cycle = 0;
    claude->onDiscover([&](const auto &, const std::map<std::string, IngestCursor> &sources) {
        std::map<std::string, std::uint64_t> offsets;
        for (const auto &[key, cursor] : sources) {
            if (key != "source") // the fake's stand-in for the discovery cursor
                offsets[key] = cursor.byteOffset;
        }
        seen.push_back(offsets);
        DiscoveryBatch batch = emptyBatch();
        ++cycle;
        if (cycle == 1)
            batch.queryChunks = {chunkAt("a", 10), chunkAt("refused", 5)};
        if (cycle == 2)
            batch.queryChunks = {chunkAt("a", 20), chunkAt("b", 7)};
        batch.hasMoreToRead = cycle < 3;
        return batch;
    });
    indexer->start();
    for (std::size_t pause = 1; pause <= 2; ++pause) {
        clock->waitForSleepsStarted(1 + pause);
        clock->advance(50ms);
    }
    indexer->settle();
    using Offsets = std::map<std::string, std::uint64_t>;
    EXPECT_EQ(seen, (std::vector<Offsets>{{}, {{"a", 10}}, {{"a", 20}, {"b", 7}}}))
        << "each cycle sees what the store kept, not what the chunks said";
    EXPECT_EQ(store->wholeCursorReads(), 1);

    // A new pass reads them whole again.
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(store->wholeCursorReads(), 2);
}

TEST_F(IndexerTest, APassAfterChangesTellsEachProviderWhatChangedUnderItsRoots) {
    using Paths = std::vector<std::filesystem::path>;
    using Told = std::optional<Paths>;
    make({claude, codex});
    startAndSettle();
    std::size_t sleeps = 1;
    auto changesPass = [&](const Paths &paths) {
        const int before = claude->discoveries();
        for (const auto &path : paths)
            watcher->send(path);
        sleeps += paths.size();
        clock->waitForSleepsStarted(sleeps);
        clock->advance(500ms);
        ASSERT_TRUE(eventually([&] { return claude->discoveries() == before + 1; }));
        indexer->settle();
    };

    changesPass({"/home/.claude/projects/p/a.jsonl", "/home/.codex/sessions/x.jsonl",
                 "/home/.claude/projects/p/a.jsonl", "/elsewhere/file"});
    changesPass({"/home/.claude/history.jsonl"});
    // A pass asked for by anything else may follow changes nobody noted: nothing is told.
    indexer->refresh(Indexer::RefreshReason::sessionLaunched(
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s"))));
    changesPass({"/home", "/home/.claude/projects/p/b.jsonl"});

    EXPECT_EQ(claude->discoveryChanges(),
              (std::vector<Told>{std::nullopt, Paths{"/home/.claude/projects/p/a.jsonl"},
                                 Paths{"/home/.claude/history.jsonl"}, std::nullopt,
                                 Paths{"/home", "/home/.claude/projects/p/b.jsonl"}}));
    EXPECT_EQ(codex->discoveryChanges(),
              (std::vector<Told>{std::nullopt, Paths{"/home/.codex/sessions/x.jsonl"}, Paths{},
                                 std::nullopt, Paths{"/home"}}));
}

TEST_F(IndexerTest, APassAfterChangesGoesOnFromTheCursorsItKeptAndAFailureDropsThem) {
    make({claude});
    startAndSettle();
    EXPECT_EQ(store->wholeCursorReads(), 1);
    std::size_t sleeps = 1;
    auto changesPass = [&] {
        const int before = claude->discoveries();
        watcher->send("/home/.claude/projects/p/a.jsonl");
        clock->waitForSleepsStarted(++sleeps);
        clock->advance(500ms);
        ASSERT_TRUE(eventually([&] { return claude->discoveries() == before + 1; }));
        indexer->settle();
    };
    changesPass();
    EXPECT_EQ(store->wholeCursorReads(), 1);

    claude->onDiscover([](const auto &, const auto &) -> DiscoveryBatch {
        throw std::runtime_error("unreadable");
    });
    changesPass();
    claude->onDiscover(nullptr);
    changesPass();
    EXPECT_EQ(store->wholeCursorReads(), 2);
    EXPECT_FALSE(claude->discoveryChanges().back()) << "after a failure everything is looked at";
}

TEST_F(IndexerTest, WritesEveryBatchWithItsProjectsAndCounts) {
    make({claude});
    claude->onBootstrap([](const auto &) {
        auto deleted = discoveredSession(key("claude:s4"), "/w/gone");
        deleted.availability = SessionAvailability::transcriptDeleted;
        ParseHealth health;
        health.filesSeen = 2;
        QueryChunk chunk;
        chunk.health.linesFailedToDecode = 3;
        return DiscoveryBatch({discoveredSession(key("claude:s1"), "/w/app"),
                               discoveredSession(key("claude:s2"), "/w/app/"),
                               discoveredSession(key("claude:s3"), "/w/gone"), deleted,
                               discoveredSession(key("claude:s5"))},
                              {chunk}, IndexCursor{Date{} + 1h, std::nullopt}, false, health);
    });
    indexer->refresh(Indexer::RefreshReason::userRequested());

    auto applied = store->applied();
    ASSERT_EQ(applied.size(), 2u); // the bootstrap's batch, then the discovery's empty one
    const auto &batch = applied[0];
    EXPECT_EQ(batch.instance, localClaude);
    EXPECT_EQ(batch.chunks, 1u);
    EXPECT_EQ(batch.cursor, (IndexCursor{Date{} + 1h, std::nullopt}));
    EXPECT_EQ(batch.projects, (ProjectsByFolder{
                                  {"/w/app", plainProject("/w/app")},
                                  {"/w/gone", ProjectRef{"/w/gone", std::nullopt, std::nullopt,
                                                         std::nullopt, true, std::nullopt}},
                              }));
    std::vector<SessionAvailability> availability;
    for (const auto &session : batch.sessions)
        availability.push_back(session.availability);
    EXPECT_EQ(availability,
              (std::vector{SessionAvailability::ok, SessionAvailability::ok,
                           SessionAvailability::folderMissing,
                           SessionAvailability::transcriptDeleted, SessionAvailability::ok}));

    // A batch without sessions is still written, for its cursor.
    EXPECT_TRUE(applied[1].sessions.empty());
    EXPECT_EQ(applied[1].cursor, IndexCursor{});

    indexer->refresh(Indexer::RefreshReason::userRequested());
    auto health = indexer->parseHealth();
    EXPECT_EQ(health[localClaude].filesSeen, 4);
    EXPECT_EQ(health[localClaude].linesFailedToDecode, 6);
}

TEST_F(IndexerTest, DropsTheBatchOfAnInstanceThatWentWhileItsProviderRead) {
    make({claude, codex});
    claude->onDiscover([&](const auto &, const auto &) {
        registry->remove(localClaude);
        ParseHealth health;
        health.filesSeen = 1;
        return DiscoveryBatch({discoveredSession(key("claude:s1"))}, {}, {}, false, health);
    });
    indexer->refresh(Indexer::RefreshReason::projectsResolved());

    auto applied = store->applied();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].instance, localCodex);
    EXPECT_FALSE(indexer->parseHealth().contains(localClaude));
}

TEST_F(IndexerTest, AFailedPassLosesNothing) {
    make({claude});
    const IndexCursor first{Date{} + 1h, std::nullopt};
    const IndexCursor second{Date{} + 2h, std::nullopt};
    const auto discovery = Indexer::RefreshReason::projectsResolved();
    claude->onDiscover([&](const auto &, const auto &) { return emptyBatch(first); });
    indexer->refresh(discovery);
    ASSERT_EQ(store->providerCursor(localClaude), first);

    // The transcript cannot be read now: nothing is written, and the next pass asks again
    // from the same cursors.
    claude->onDiscover([](const auto &, const auto &) -> DiscoveryBatch {
        throw std::runtime_error("I/O error");
    });
    const auto written = store->applied().size();
    indexer->refresh(discovery);
    EXPECT_EQ(store->applied().size(), written);
    EXPECT_EQ(store->providerCursor(localClaude), first);

    // A write that fails loses the batch whole, and its backlog with it.
    std::optional<IndexCursor> askedSince;
    claude->onDiscover([&](const std::optional<IndexCursor> &since, const auto &) {
        askedSince = since;
        DiscoveryBatch batch = emptyBatch(second);
        batch.hasMoreToRead = true;
        return batch;
    });
    store->failNextApply();
    indexer->refresh(discovery);
    EXPECT_EQ(askedSince, first);
    EXPECT_EQ(claude->discoveries(), 3) << "no further cycle for a batch that was not written";
    EXPECT_EQ(store->providerCursor(localClaude), first);

    claude->onDiscover([&](const std::optional<IndexCursor> &since, const auto &sources) {
        askedSince = since;
        EXPECT_EQ(sources.at("source").modifiedAt, first.lastSeenAt);
        return emptyBatch(second);
    });
    indexer->refresh(discovery);
    EXPECT_EQ(askedSince, first);
    EXPECT_EQ(store->providerCursor(localClaude), second);
}

// A disk that fills while the application runs: the first write that fails for it is told,
// once, however many fail after it; once space comes back the safety timer's pass writes what
// was waiting, from the last stored cursors, and that is told too.
TEST_F(IndexerTest, AFullDiskIsToldOnceAndTheTimersPassWritesOnceSpaceComesBack) {
    make({claude});
    const auto toldSoFar = recordDiskFull();
    const IndexCursor first{Date{} + 1h, std::nullopt};
    claude->onDiscover([&](const auto &, const auto &) { return emptyBatch(first); });
    store->setDiskFull(true);
    startAndSettle();
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(toldSoFar(), std::vector<bool>{true});
    EXPECT_FALSE(store->providerCursor(localClaude));
    EXPECT_TRUE(store->applied().empty());

    store->setDiskFull(false);
    clock->advance(60s);
    ASSERT_TRUE(eventually([&] { return store->providerCursor(localClaude) == first; }));
    indexer->settle();
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false}));
}

// A small write that fits beside a large one that does not leaves the disk full: it stays so
// until the writer that failed has written, and a writer that has gone waits for nothing.
TEST_F(IndexerTest, TheDiskStaysFullUntilEachWriterThatFailedForSpaceHasWritten) {
    make({claude, codex});
    const auto toldSoFar = recordDiskFull();
    const IndexCursor read{Date{} + 1h, std::nullopt};
    claude->onDiscover([&](const auto &, const auto &) {
        std::vector<DiscoveredSession> sessions;
        for (const char *name : {"claude:a", "claude:b", "claude:c", "claude:d"})
            sessions.push_back(discoveredSession(key(name)));
        return DiscoveryBatch(std::move(sessions), {}, read, false, ParseHealth{});
    });
    codex->onDiscover([&](const auto &, const auto &) {
        return DiscoveryBatch({discoveredSession(key("codex:small"))}, {}, read, false,
                              ParseHealth{});
    });
    store->setRoom(1);
    startAndSettle();
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(toldSoFar(), std::vector<bool>{true}) << "the small write does not mend it";
    const auto wroteClaudes = [&] {
        const auto applied = store->applied();
        return std::any_of(applied.begin(), applied.end(), [](const auto &write) {
            return write.instance == localClaude && write.sessions.size() == 4;
        });
    };
    EXPECT_EQ(store->providerCursor(localCodex), read);
    EXPECT_FALSE(wroteClaudes());

    store->setRoom(std::nullopt);
    clock->advance(60s);
    ASSERT_TRUE(eventually(wroteClaudes)) << "what did not fit is written once there is room";
    indexer->settle();
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false}));

    // A writer that fails for space and then goes is not waited for.
    store->setRoom(1);
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false, true}));
    registry->remove(localClaude);
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(toldSoFar(), (std::vector<bool>{true, false, true, false}));
}

// A folder that goes while the application runs is resolved afresh when asked, though its
// answer was kept, and the sessions kept under it are filed anew before the call returns;
// sessions on another computer are not this computer's to check.
TEST_F(IndexerTest, AFolderCheckedAgainIsResolvedAfreshAndItsSessionsFiledAnew) {
    make({claude});
    startAndSettle();
    const auto written = [&](std::size_t count) {
        return store->appliedProjects().size() == count;
    };
    indexer->recheckFolder(listedIn(key("claude:a"), "/w/app/sub", "/w/app"));
    ASSERT_TRUE(written(1));
    EXPECT_EQ(store->appliedProjects()[0],
              (std::pair{std::optional<MachineID>(),
                         ProjectsByFolder{{"/w/app", plainProject("/w/app")}}}));

    fileSystem->remove("/w/app");
    indexer->recheckFolder(listedIn(key("claude:a"), "/w/app/sub", "/w/app"));
    ASSERT_TRUE(written(2));
    ProjectRef missing = plainProject("/w/app");
    missing.isMissing = true;
    EXPECT_EQ(store->appliedProjects()[1].second, (ProjectsByFolder{{"/w/app", missing}}));

    indexer->recheckFolder(listedIn(key("claude:b@0123456789ab"), "/w/app"));
    EXPECT_EQ(store->appliedProjects().size(), 2u);
}

TEST_F(IndexerTest, MarksOnlyTranscriptsThatAreSurelyGone) {
    make({claude, codex});
    store->setTranscripts(localClaude, {{key("claude:here"), "/t/exists"},
                                        {key("claude:gone"), "/t/gone"},
                                        {key("claude:unknown"), "/t/error"}});
    store->setTranscripts(localCodex, {{key("codex:gone"), "/t/gone"}});
    store->failTranscripts(localClaude);
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(store->marked(), std::vector{key("codex:gone")}) << "one failing instance is skipped";

    store = std::make_shared<FakeStore>();
    make({claude});
    store->setTranscripts(localClaude, {{key("claude:here"), "/t/exists"},
                                        {key("claude:gone"), "/t/gone"},
                                        {key("claude:unknown"), "/t/error"}});
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(store->marked(), std::vector{key("claude:gone")});

    // An instance replaced while its files are looked up is left alone.
    store = std::make_shared<FakeStore>();
    make({claude});
    store->setTranscripts(localClaude, {{key("claude:gone"), "/t/gone"}});
    store->onTranscripts([&] { registry->add(localClaude, claude, ports()); });
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_TRUE(store->marked().empty());
}

TEST_F(IndexerTest, ARemoteComputersFoldersAreItsOwnUntilItsResolverAnswers) {
    make({});
    auto remote = std::make_shared<MachineScopedProvider>(
        machineM, std::make_shared<FakeProvider>(ProviderID::claudeCode));
    auto base = std::static_pointer_cast<FakeProvider>(remote->base());
    base->onDiscover([](const auto &, const auto &) {
        return DiscoveryBatch({discoveredSession(key("claude:a"), "/r/a"),
                               discoveredSession(key("claude:b"), "/r/b/")},
                              {}, {}, false, {});
    });
    registry->add({machineM, ProviderID::claudeCode}, remote, ports());

    // Without a resolver for the computer.
    indexer->refresh(Indexer::RefreshReason::projectsResolved());
    EXPECT_EQ(store->applied().back().projects,
              (ProjectsByFolder{{"/r/a", plainProject("/r/a", machineM)},
                                {"/r/b", plainProject("/r/b/", machineM)}}));
    EXPECT_EQ(store->applied().back().sessions[0].key, key("claude:a@0123456789ab"));

    // With one that knows one folder now and the other later.
    ProjectRef repository{"/r", "/r", "/r/.git", "/r/.git", false, machineM};
    auto resolver = std::make_shared<FakeMachineResolver>(
        std::map<std::string, ProjectRef>{{"/r/a", repository}});
    machineProjects->set(resolver, machineM);
    indexer->refresh(Indexer::RefreshReason::projectsResolved());
    EXPECT_EQ(store->applied().back().projects,
              (ProjectsByFolder{{"/r/a", repository}, {"/r/b", plainProject("/r/b/", machineM)}}));

    const int discoveries = base->discoveries();
    resolver->answerLater({{"/r/b", repository}});
    ASSERT_TRUE(eventually([&] { return base->discoveries() == discoveries + 1; }));
    indexer->settle();
    ASSERT_EQ(store->appliedProjects().size(), 1u);
    EXPECT_EQ(store->appliedProjects()[0].first, machineM);
    EXPECT_EQ(store->appliedProjects()[0].second, (ProjectsByFolder{{"/r/b", repository}}));

    // Answers of a computer without instances are dropped.
    indexer->foldersResolved({{"/n", plainProject("/n", machineN)}}, machineN);
    ASSERT_TRUE(eventually([&] { return base->discoveries() == discoveries + 2; }));
    indexer->settle();
    EXPECT_EQ(store->appliedProjects().size(), 1u);
}

TEST_F(IndexerTest, TheLaterOfTwoWaitingAnswersIsWritten) {
    make({});
    auto provider = std::make_shared<FakeProvider>(ProviderID::codex);
    registry->add({machineM, ProviderID::codex}, provider, ports());
    provider->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    std::jthread pass([&] { indexer->refresh(Indexer::RefreshReason::userRequested()); });
    gate.waitEntered(1);
    indexer->foldersResolved({{"/r/b", plainProject("/r/b", machineM)}}, machineM);
    ProjectRef later{"/r", "/r", "/r/.git", "/r/.git", false, machineM};
    indexer->foldersResolved({{"/r/b", later}}, machineM);
    gate.open();
    pass.join();

    // Written by one more cycle of that pass, or by a pass of their own right after it.
    ASSERT_TRUE(eventually([&] { return !store->appliedProjects().empty(); }));
    indexer->stop();
    indexer->settle();
    ASSERT_EQ(store->appliedProjects().size(), 1u);
    EXPECT_EQ(store->appliedProjects()[0].second, (ProjectsByFolder{{"/r/b", later}}));
}

TEST_F(IndexerTest, FollowsTheRegistrysInstancesWithWatchesAndPasses) {
    make({claude});
    startAndSettle();
    auto remoteWatcher = std::make_shared<FakeWatcher>();
    auto remoteClaude = std::make_shared<FakeProvider>(
        ProviderID::claudeCode, std::vector<std::filesystem::path>{"/m/.claude"});
    auto remoteCodex = std::make_shared<FakeProvider>(
        ProviderID::codex, std::vector<std::filesystem::path>{"/m/.codex"});
    remoteCodex->onDiscover([](const auto &, const auto &) {
        ParseHealth health;
        health.filesSeen = 1;
        return DiscoveryBatch({}, {}, {}, false, health);
    });

    registry->add({machineM, ProviderID::codex}, remoteCodex, ports(remoteWatcher));
    registry->add({machineM, ProviderID::claudeCode}, remoteClaude, ports(remoteWatcher));
    // However the two additions interleave, one watch over both roots stands in the end.
    ASSERT_TRUE(eventually([&] {
        return remoteWatcher->live() ==
               std::vector<std::vector<std::filesystem::path>>{{"/m/.codex", "/m/.claude"}};
    }));
    ASSERT_TRUE(eventually([&] {
        return remoteCodex->bootstraps() >= 1 && remoteClaude->bootstraps() >= 1 &&
               indexer->parseHealth().contains({machineM, ProviderID::codex});
    }));
    EXPECT_EQ(watcher->live().size(), 1u) << "this computer's watch stays";

    registry->removeMachine(machineM);
    ASSERT_TRUE(eventually([&] {
        return remoteWatcher->live().empty() &&
               !indexer->parseHealth().contains({machineM, ProviderID::codex});
    }));
    EXPECT_EQ(watcher->live().size(), 1u);
}

TEST_F(IndexerTest, TheSafetyTimerPassesEveryMinute) {
    make({claude});
    startAndSettle();
    EXPECT_EQ(store->sweeps(), 1);

    clock->advance(60s);
    ASSERT_TRUE(eventually([&] { return claude->discoveries() == 2; }));
    // Timed from the end of the pass.
    clock->waitForSleepsStarted(2);
    indexer->settle();
    EXPECT_EQ(claude->bootstraps(), 2);
    EXPECT_EQ(store->sweeps(), 2);
}

TEST_F(IndexerTest, AfterAStopNothingStartsAPass) {
    make({claude});
    startAndSettle();
    indexer->stop();

    watcher->send("/home/.claude/a.jsonl");
    registry->add(localCodex, codex, ports());
    clock->advance(61s);
    indexer->settle();
    EXPECT_EQ(claude->bootstraps(), 1);
    EXPECT_EQ(claude->discoveries(), 1);
    EXPECT_EQ(codex->bootstraps(), 0);
    EXPECT_TRUE(watcher->live().empty());

    // A caller's own request still runs.
    indexer->refresh(Indexer::RefreshReason::userRequested());
    EXPECT_EQ(codex->discoveries(), 1);
}

// Over a store that can record nothing, every pass would fail; a launch or a change asks for
// one again and again. At a quit, a start still queued would begin the passes again.
TEST_F(IndexerTest, AHeldIndexerRunsNoPassNotEvenACallersOrAStarts) {
    make({claude});
    indexer->hold();
    watcher->send("/home/.claude/a.jsonl");
    clock->advance(61s);
    indexer->refresh(Indexer::RefreshReason::userRequested());
    indexer->start();
    indexer->settle();
    EXPECT_EQ(claude->bootstraps(), 0);
    EXPECT_EQ(claude->discoveries(), 0);
    EXPECT_TRUE(watcher->live().empty());
}

TEST_F(IndexerTest, AfterAStopLateFolderAnswersWaitForACallersPass) {
    make({});
    auto remote = std::make_shared<FakeProvider>(ProviderID::codex);
    registry->add({machineM, ProviderID::codex}, remote, ports());
    startAndSettle();
    indexer->stop();
    remote->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    indexer->foldersResolved({{"/r", plainProject("/r", machineM)}}, machineM);
    // A pass of the indexer's own, had the answer started one, would take this caller's turn.
    std::jthread caller([&] { indexer->refresh(Indexer::RefreshReason::userRequested()); });
    gate.waitEntered(1);
    gate.open();
    caller.join();
    indexer->settle();
    EXPECT_EQ(remote->discoveries(), 2);
    EXPECT_EQ(store->appliedProjects().size(), 1u);
}

// A stop while start() still bootstraps leaves nothing behind: no watch, no timer, no backlog
// pass.
TEST_F(IndexerTest, AStopDuringTheStartEndsItWithNothingLeftRunning) {
    make({claude});
    claude->onBootstrap([&](const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    std::jthread starting([&] { indexer->start(); });
    gate.waitEntered(1);
    indexer->stop();
    gate.open();
    starting.join();
    indexer->settle();
    EXPECT_EQ(claude->discoveries(), 0);
    EXPECT_EQ(watcher->count(), 0u);
    EXPECT_EQ(clock->sleepsStarted(), 0u);
}

TEST_F(IndexerTest, ARebuildWaitsForTheRunningPassAndStartsAfresh) {
    make({claude});
    startAndSettle();
    claude->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });

    gate.close();
    std::jthread pass([&] { indexer->refresh(Indexer::RefreshReason::userRequested()); });
    gate.waitEntered(1);
    std::jthread rebuild([&] { indexer->rebuild(); });
    gate.open();
    rebuild.join();
    pass.join();
    indexer->settle();

    // The store was rebuilt after the running pass had written, then everything read again.
    auto events = store->events();
    auto rebuilt = std::find(events.begin(), events.end(), "rebuild");
    ASSERT_NE(rebuilt, events.end());
    EXPECT_EQ(std::count(events.begin(), rebuilt, "apply"), 4);
    EXPECT_EQ(claude->bootstraps(), 3);
    EXPECT_EQ(claude->discoveries(), 3);
    EXPECT_EQ(watcher->live().size(), 1u) << "the start's watch was replaced by the rebuild's";
}

// Requests that arrive while the store rebuilds only set the flags; the backlog pass of the
// start that follows serves them all, with the bootstrap and sweep they asked for.
TEST_F(IndexerTest, RequestsDuringARebuildFoldIntoOneFurtherPass) {
    make({claude});
    startAndSettle();
    const int sweepsBefore = store->sweeps();
    std::promise<void> rebuilding;
    std::promise<void> letGo;
    auto released = letGo.get_future().share();
    store->onRebuild = [&] {
        rebuilding.set_value();
        released.wait();
    };
    std::jthread rebuild([&] { indexer->rebuild(); });
    rebuilding.get_future().wait();
    for (const auto &reason : {Indexer::RefreshReason::userRequested(),
                               Indexer::RefreshReason::fileChange("/home/.claude/a.jsonl"),
                               Indexer::RefreshReason::sessionLaunched(key("claude:abcd"))})
        indexer->refresh(reason); // returns at once: the rebuild holds the pass
    EXPECT_EQ(claude->discoveries(), 1) << "nothing was read during the rebuild";
    letGo.set_value();
    rebuild.join();
    indexer->settle();

    // The start's bootstrap, then one backlog pass that bootstraps and sweeps as asked.
    EXPECT_EQ(claude->discoveries(), 2);
    EXPECT_EQ(claude->bootstraps(), 3);
    EXPECT_EQ(store->sweeps(), sweepsBefore + 2);
}

// A rebuild the store refuses leaves the indexer stopped, with empty counters and nothing
// running, until start() runs again.
TEST_F(IndexerTest, AFailedRebuildLeavesTheIndexerStoppedUntilTheNextStart) {
    make({claude});
    claude->onDiscover([](const auto &, const auto &) {
        ParseHealth health;
        health.filesSeen = 1;
        return DiscoveryBatch({}, {}, {}, false, health);
    });
    startAndSettle();
    ASSERT_FALSE(indexer->parseHealth().empty());

    store->failRebuild();
    EXPECT_THROW(indexer->rebuild(), std::runtime_error);
    indexer->settle(); // no pass is left marked as running
    EXPECT_TRUE(indexer->parseHealth().empty());
    EXPECT_TRUE(watcher->live().empty());
    EXPECT_EQ(clock->sleepers(), 0u) << "no safety timer";
    clock->advance(10min);
    EXPECT_EQ(claude->discoveries(), 1);

    indexer->start();
    indexer->settle();
    EXPECT_EQ(watcher->live().size(), 1u);
    EXPECT_EQ(claude->discoveries(), 2);
}

// Waiting for a stop does not wait for the backlog pass that has not begun.
TEST_F(IndexerTest, StopAndSettleWaitsOnlyForARunningPass) {
    make({claude});
    indexer->stopAndSettle(); // nothing runs: returns at once
    claude->onDiscover([&](const auto &, const auto &) {
        gate.pass();
        return emptyBatch();
    });
    gate.close();
    std::jthread pass([&] { indexer->refresh(Indexer::RefreshReason::userRequested()); });
    gate.waitEntered(1);
    auto settled = std::async(std::launch::async, [&] { indexer->stopAndSettle(); });
    EXPECT_EQ(settled.wait_for(0s), std::future_status::timeout);
    gate.open();
    settled.get();
    EXPECT_EQ(claude->discoveries(), 1);
}

TEST(MachineProjectResolversTest, KeepsTheLatestResolverOfEachComputer) {
    MachineProjectResolvers resolvers;
    EXPECT_FALSE(resolvers.resolver(machineM));
    auto first = std::make_shared<FakeMachineResolver>(std::map<std::string, ProjectRef>{});
    auto second = std::make_shared<FakeMachineResolver>(std::map<std::string, ProjectRef>{});
    resolvers.set(first, machineM);
    resolvers.set(second, machineM);
    EXPECT_EQ(resolvers.resolver(machineM), second);
    EXPECT_FALSE(resolvers.resolver(machineN));
    resolvers.remove(machineM);
    resolvers.remove(machineM);
    EXPECT_FALSE(resolvers.resolver(machineM));
}

TEST(SystemClockTest, SleepsUntilTheTimeHasPassedOrAStopIsRequested) {
    SystemClock clock;
    const Date before = clock.now();
    EXPECT_TRUE(clock.sleep(5ms, {}));
    EXPECT_GE(clock.now(), before);

    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(clock.sleep(1h, stop.get_token()));
}

// Every instance the registry gains gets a pass on a thread of its own; over a long run those
// threads must be let go once they are done, not kept until the indexer stops.
TEST_F(IndexerTest, ThreadsOfFinishedPassesDoNotPileUp) {
    // Each thread's stack lies behind a guard page, until the thread is joined.
    auto threadStacks = [] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        int count = 0;
        while (std::getline(maps, line)) {
            unsigned long start = 0, end = 0;
            char permissions[5] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3 &&
                std::string(permissions) == "---p" && end - start == 4096)
                ++count;
        }
        return count;
    };
    make({claude});
    startAndSettle();
    const int before = threadStacks();
    for (int round = 1; round <= 100; ++round) {
        registry->add(localCodex, codex, ports());
        ASSERT_TRUE(eventually([&] { return codex->bootstraps() == round; }));
        indexer->settle();
        registry->remove(localCodex);
    }
    EXPECT_LT(threadStacks() - before, 20);
}
