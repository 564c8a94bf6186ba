/*
 * Checks the small value types and interfaces for file watching and process inspection, together
 * with the manual clock that other timing code can be driven by. Two stub classes override just
 * part of their interfaces, so calls to events() or parent() run the code inherited from the base.
 * The watcher stub feeds a prepared list into a stream, and the tests read it back through the
 * inherited event stream. In the clock tests a second thread sleeps while the test thread moves
 * time or requests a stop, with a wait in between to fix the order.
 */
#include "Support/ManualClock.h"
#include "model/FileChange.h"
#include "model/FileMetadata.h"
#include "model/FileSystemWatching.h"
#include "model/ProcessInspecting.h"
#include "model/RunningProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unordered_set>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

Date sinceReferenceDate(double seconds) {
    return date::fromSecondsSinceReferenceDate(seconds);
}

// A watcher that implements only the change stream: it hands out a fixed list of changes and
// either ends there or keeps the watch open until the reader stops.
class ListWatcher : public FileSystemWatching {
public:
    ListWatcher(std::vector<FileChange> list, bool ends) : list_(std::move(list)), ends_(ends) {}

    // The whole list is queued before the stream is returned, so a reader needs no second thread.
    // With ends_ false the stream stays open after the last change, and a further next() would
    // have nothing to return.
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) override {
        roots_ = roots;
        auto [stream, continuation] = Stream<FileChange>::make();
        for (const FileChange &change : list_)
            continuation.yield(change);
        if (ends_)
            continuation.finish();
        // The callback holds a bare this, so the watcher must outlive the stream. The tests ensure
        // this by declaring the watcher first.
        continuation.onCancel([this] { stopped_ = true; });
        // A structured binding is not moved implicitly on return, hence the explicit move.
        return std::move(stream);
    }

    std::vector<std::filesystem::path> roots_;
    // Atomic, so that a test may read it even if the cancel callback runs on another thread.
    std::atomic<bool> stopped_ = false;

private:
    std::vector<FileChange> list_;
    bool ends_;
};

// Overrides the list queries and startTime with empty answers, and leaves parent, startTicks,
// arguments and isAnswering to the base class for the test of the defaults.
class MinimalInspector : public ProcessInspecting {
public:
    std::vector<RunningProcess> processes(const std::set<std::string> &) override { return {}; }
    std::vector<std::filesystem::path> openFiles(std::int32_t, bool) override { return {}; }
    std::vector<std::int32_t> descendants(std::int32_t) override { return {}; }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &) override {
        return {};
    }
    std::optional<Date> startTime(std::int32_t) override { return std::nullopt; }
};

// The first two share a time and the last two carry flags, so a batch that dropped a flag or
// swapped entries would compare unequal.
const std::vector<FileChange> threeChanges = {
    {"/w/a", sinceReferenceDate(1), {}},
    {"/w/b", sinceReferenceDate(1), FileChangeFlags::mustRescan},
    {"/w", sinceReferenceDate(2), FileChangeFlags::rootChanged},
};

} // namespace

TEST(FileChangeFlagsTest, CombinesItsBits) {
    FileChangeFlags flags{FileChangeFlags::mustRescan, FileChangeFlags::historyDone};
    // The bits are mustRescan 1, rootChanged 2 and historyDone 4, so this set is 1 + 4 = 5. The
    // raw values matter as much as the set operations here.
    EXPECT_EQ(flags.rawValue(), 5);
    EXPECT_TRUE(flags.contains(FileChangeFlags::mustRescan));
    EXPECT_FALSE(flags.contains(FileChangeFlags::rootChanged));
    EXPECT_FALSE(flags.isEmpty());
    EXPECT_EQ(FileChangeFlags().rawValue(), 0);
    EXPECT_TRUE(FileChangeFlags{}.isEmpty());

    const FileChangeFlags rescan = FileChangeFlags::mustRescan;
    const FileChangeFlags root = FileChangeFlags::rootChanged;
    EXPECT_EQ((flags | root).rawValue(), 7);
    EXPECT_EQ((flags & (rescan | root)).rawValue(), 1);
    // Symmetric difference: 5 ^ 3 drops the shared bit 1 and keeps 2 and 4, which gives 6.
    EXPECT_EQ((flags ^ (rescan | root)).rawValue(), 6);
    EXPECT_EQ(flags.subtracting(rescan).rawValue(), 4);
    EXPECT_TRUE(rescan.isSubset(flags));
    EXPECT_FALSE(flags.isSubset(rescan));
    EXPECT_TRUE(flags.isDisjoint(root));
    EXPECT_FALSE(flags.isDisjoint(rescan | root));

    FileChangeFlags edited = flags;
    // Goes from 5 to 7 with the insert and to 6 with the removal. The hash must then match that of
    // a set built directly from the same two bits.
    edited.insert(root);
    edited.remove(rescan);
    EXPECT_EQ(edited, FileChangeFlags(std::uint8_t{6}));
    EXPECT_EQ(std::hash<FileChangeFlags>{}(edited),
              std::hash<FileChangeFlags>{}(root | FileChangeFlags::historyDone));
}

TEST(FileChangeTest, ComparesEveryField) {
    FileChange change{"/w/a", sinceReferenceDate(1), FileChangeFlags::mustRescan};
    FileChange later = change;
    later.observedAt = sinceReferenceDate(1.5);
    EXPECT_NE(later, change);
    EXPECT_EQ(change, (FileChange{"/w/a", sinceReferenceDate(1), FileChangeFlags::mustRescan}));
    EXPECT_EQ(std::hash<FileChange>{}(change),
              std::hash<FileChange>{}(
                  FileChange{"/w/a", sinceReferenceDate(1), FileChangeFlags::mustRescan}));

    auto batch = FileWatchEvent::changes({threeChanges[0], threeChanges[1]});
    EXPECT_EQ(batch, FileWatchEvent::changes({threeChanges[0], threeChanges[1]}));
    // The order of changes within a batch is part of its value, for equality and, below, for the
    // hash.
    EXPECT_NE(batch, FileWatchEvent::changes({threeChanges[1], threeChanges[0]}));
    // The case takes part in the comparison, not just the payload.
    EXPECT_NE(FileWatchEvent::changes({}), FileWatchEvent::startFailed(""));
    EXPECT_NE(
        std::hash<FileWatchEvent>{}(batch),
        std::hash<FileWatchEvent>{}(FileWatchEvent::changes({threeChanges[1], threeChanges[0]})));
}

TEST(ValueTypesTest, CompareEveryField) {
    FileMetadata metadata{7, 100, sinceReferenceDate(3.25)};
    EXPECT_EQ(metadata, (FileMetadata{7, 100, sinceReferenceDate(3.25)}));
    EXPECT_NE(metadata, (FileMetadata{7, 100, sinceReferenceDate(3.5)}));

    RunningProcess process{42, 1, "/usr/bin/claude", "/w", sinceReferenceDate(10)};
    RunningProcess reused = process;
    reused.startedAt = sinceReferenceDate(20);
    EXPECT_NE(process, reused);
    RunningProcess unknownStart = process;
    unknownStart.startedAt.reset();
    EXPECT_NE(process, unknownStart);
    // Four insertions leave three entries: the repeated process collapses, while the same pid with
    // another start time, or with none, counts as a different process.
    std::unordered_set<RunningProcess> seen{process, reused, unknownStart, process};
    EXPECT_EQ(seen.size(), 3u);
}

TEST(FileSystemWatchingTest, DefaultEventsHandOnEachChangeAsItsOwnBatch) {
    // The second round excludes /w/b and still expects its change: the inherited events() passes
    // on what changes() yields without filtering by the exclusions.
    for (std::vector<std::filesystem::path> excluded :
         {std::vector<std::filesystem::path>{}, std::vector<std::filesystem::path>{"/w/b"}}) {
        ListWatcher watcher(threeChanges, true);
        Stream<FileWatchEvent> events = watcher.events({"/w", "/v"}, excluded);
        for (const FileChange &change : threeChanges) {
            EXPECT_EQ(events.next(), FileWatchEvent::changes({change}));
        }
        // The end of the change stream must reach the event stream, otherwise this call would wait
        // instead of returning nullopt.
        EXPECT_EQ(events.next(), std::nullopt);
        EXPECT_EQ(watcher.roots_, (std::vector<std::filesystem::path>{"/w", "/v"}));
    }
}

// Reads one of three changes and then drops the stream. The flag is checked right after the scope
// closes, so cancellation has to reach the watcher before the destructor of the event stream
// returns.
TEST(FileSystemWatchingTest, DroppingTheEventsEndsTheWatchBelow) {
    ListWatcher watcher(threeChanges, false);
    {
        Stream<FileWatchEvent> events = watcher.events({"/w"}, {});
        EXPECT_EQ(events.next(), FileWatchEvent::changes({threeChanges[0]}));
        EXPECT_FALSE(watcher.stopped_);
    }
    EXPECT_TRUE(watcher.stopped_);
}

TEST(ProcessInspectingTest, OptionalQuestionsDefaultToUnknown) {
    MinimalInspector inspector;
    EXPECT_EQ(inspector.parent(42), std::nullopt);
    EXPECT_EQ(inspector.startTicks(42), std::nullopt);
    EXPECT_EQ(inspector.arguments(42), std::nullopt);
    EXPECT_TRUE(inspector.isAnswering());
}

TEST(ManualClockTest, WakesASleeperOnlyOnceTheTimeHasCome) {
    ManualClock clock(sinceReferenceDate(100));
    std::atomic<int> outcome = -1;
    std::jthread sleeper([&] { outcome = clock.sleep(10s, {}) ? 1 : 0; });
    // Without this wait the clock could move first. A sleep begun at 109 would be due at 119, and
    // the join below would hang at 110.
    clock.waitForSleepers(1);
    clock.advance(9s);
    EXPECT_EQ(clock.now(), sinceReferenceDate(109));
    EXPECT_EQ(clock.sleepers(), 1u);
    // Time is now 110, exactly the deadline of 100 + 10, so reaching the deadline is enough to
    // wake the sleeper.
    clock.advance(1s);
    sleeper.join();
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(clock.sleepers(), 0u);
}

TEST(ManualClockTest, AStopRequestEndsTheSleepEarly) {
    ManualClock clock;
    std::atomic<int> outcome = -1;
    // The jthread passes in its own stop token, so request_stop() reaches the sleep. A result of 0
    // means it was interrupted, and -1 that it never returned.
    std::jthread sleeper([&](std::stop_token stop) { outcome = clock.sleep(1h, stop) ? 1 : 0; });
    clock.waitForSleepers(1);
    sleeper.request_stop();
    sleeper.join();
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(clock.now(), date::fromSecondsSinceReferenceDate(0));
}

TEST(ManualClockTest, CountsEverySleepThatBegan) {
    ManualClock clock;
    EXPECT_EQ(clock.sleepsStarted(), 0u);
    for (int round = 1; round <= 2; ++round) {
        std::jthread sleeper([&](std::stop_token stop) { clock.sleep(1h, stop); });
        // The count is cumulative, so the second round waits for a total of two. Waiting for one
        // again would return at once, perhaps before the new sleep began.
        clock.waitForSleepsStarted(round);
        // The jthread joins at the end of the round, so the sleep is over before the next one
        // starts and before the final counts are read.
        sleeper.request_stop();
    }
    // Ended sleeps still count; only the present ones are sleepers.
    EXPECT_EQ(clock.sleepsStarted(), 2u);
    EXPECT_EQ(clock.sleepers(), 0u);
}
