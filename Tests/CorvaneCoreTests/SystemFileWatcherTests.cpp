#include "CorvaneCore/System/SystemFileWatcher.h"
#include "Support/TemporaryFolder.h"

#include "Support/Eventually.h"
#include "model/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

constexpr auto deadline = 5s;

// The next element, or nothing once the stream ended or the time ran out.
template <typename T>
std::optional<T> nextBefore(Stream<T> &stream, std::chrono::steady_clock::time_point until) {
    std::stop_source timeout;
    std::jthread timer([&](std::stop_token cancelled) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        wake.wait_until(guard, cancelled, until, [] { return false; });
        timeout.request_stop();
    });
    return stream.next(timeout.get_token());
}

class SystemFileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = temporary.path();
        root = folder / "root";
        std::filesystem::create_directory(root);
    }

    static void write(const std::filesystem::path &file, const std::string &text = "x") {
        std::ofstream(file, std::ios::app) << text;
    }

    // Reads batches until `done` holds for the changes seen so far, or the time runs out.
    // Each batch lists a path once, all at one moment.
    std::vector<FileChange> readUntil(Stream<FileWatchEvent> &stream,
                                      const std::function<bool(const FileChange &)> &done) {
        if (!readFor(stream, done, deadline))
            ADD_FAILURE() << "the awaited change did not come";
        return seen;
    }

    // Reads batches until `done` holds for a change, for at most `time`; whether it did.
    bool readFor(Stream<FileWatchEvent> &stream,
                 const std::function<bool(const FileChange &)> &done,
                 std::chrono::steady_clock::duration time) {
        auto until = std::chrono::steady_clock::now() + time;
        while (auto event = nextBefore(stream, until)) {
            auto *batch = std::get_if<FileWatchEvent::Changes>(&event->value);
            if (!batch) {
                ADD_FAILURE() << "start failed: "
                              << std::get<FileWatchEvent::StartFailed>(event->value).reason;
                break;
            }
            std::set<std::filesystem::path> paths;
            for (const auto &change : batch->changes) {
                EXPECT_TRUE(paths.insert(change.path).second) << change.path << " twice";
                EXPECT_EQ(change.observedAt, batch->changes.front().observedAt);
            }
            seen.insert(seen.end(), batch->changes.begin(), batch->changes.end());
            for (const auto &change : batch->changes) {
                if (done(change))
                    return true;
            }
        }
        return false;
    }

    // Writes to a file until its change is reported. For a root that came back: the root's
    // change may be one the watcher still reports of its going, before the new root is watched,
    // and a write made then is (rightly) only found by the rescan the root's change asks for.
    void writeUntilReported(Stream<FileWatchEvent> &stream, const std::filesystem::path &file) {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            write(file);
            if (readFor(
                    stream, [&](const FileChange &change) { return change.path == file; }, 250ms))
                return;
        }
        ADD_FAILURE() << file << " was never reported";
    }

    std::vector<FileChange> readUntilPath(Stream<FileWatchEvent> &stream,
                                          const std::filesystem::path &path,
                                          FileChangeFlags flags = {}) {
        return readUntil(stream, [&](const FileChange &change) {
            return change.path == path && change.flags.contains(flags);
        });
    }

    bool wasSeen(const std::filesystem::path &path) const {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const FileChange &change) { return change.path == path; });
    }

    corvane::testing::TemporaryFolder temporary;
    std::filesystem::path folder;
    std::filesystem::path root;
    SystemFileWatcher watcher{0.05s};
    std::vector<FileChange> seen;
};

std::size_t countEntries(const char *folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST_F(SystemFileWatcherTest, DeliversAWriteInABatch) {
    write(root / "existing");
    auto events = watcher.events({root}, {});
    write(root / "existing", "more");
    write(root / "new.jsonl");
    readUntilPath(events, root / "new.jsonl");
    EXPECT_TRUE(wasSeen(root / "existing"));
    for (const auto &change : seen)
        EXPECT_TRUE(change.flags.isEmpty()) << change.path;
}

TEST_F(SystemFileWatcherTest, HandsOnChangesOneAtATime) {
    auto changes = watcher.changes({root});
    write(root / "file");
    auto change = nextBefore(changes, std::chrono::steady_clock::now() + deadline);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->path, root / "file");
    EXPECT_TRUE(change->flags.isEmpty());
}

TEST_F(SystemFileWatcherTest, WatchesFoldersMadeAfterTheStart) {
    auto events = watcher.events({root}, {});
    std::filesystem::create_directories(root / "a" / "b" / "c");
    // Written at once, likely before the new folders have their watches.
    write(root / "a" / "b" / "c" / "early");
    readUntilPath(events, root / "a" / "b" / "c" / "early");

    write(root / "a" / "b" / "c" / "late");
    readUntilPath(events, root / "a" / "b" / "c" / "late");
    EXPECT_TRUE(wasSeen(root / "a"));
}

TEST_F(SystemFileWatcherTest, FollowsAFolderMovedWithinTheTree) {
    std::filesystem::create_directories(root / "old" / "sub");
    auto events = watcher.events({root}, {});
    std::filesystem::rename(root / "old", root / "new");
    write(root / "new" / "sub" / "file");
    readUntilPath(events, root / "new" / "sub" / "file");
    EXPECT_TRUE(wasSeen(root / "old"));
    EXPECT_FALSE(wasSeen(root / "old" / "sub" / "file"));

    // Moved out of the tree, it is no longer reported.
    std::filesystem::rename(root / "new", folder / "outside");
    write(folder / "outside" / "sub" / "gone");
    write(root / "marker");
    readUntilPath(events, root / "marker");
    EXPECT_FALSE(wasSeen(root / "new" / "sub" / "gone"));
}

TEST_F(SystemFileWatcherTest, LeavesOutExcludedFolders) {
    std::filesystem::create_directories(root / "ignored" / "sub");
    std::filesystem::create_directories(root / "ignored-not");
    auto events = watcher.events({root}, {root / "ignored"});
    write(root / "ignored" / "x");
    write(root / "ignored" / "sub" / "y");
    std::filesystem::create_directories(root / "ignored" / "made" / "later");
    write(root / "ignored" / "made" / "later" / "z");
    write(root / "ignored-not" / "kept");
    write(root / "marker");
    readUntil(events, [&](const FileChange &) {
        return wasSeen(root / "marker") && wasSeen(root / "ignored-not" / "kept");
    });
    for (const auto &change : seen) {
        auto relative = change.path.lexically_relative(root / "ignored");
        EXPECT_TRUE(relative.empty() || *relative.begin() == "..") << change.path;
    }
}

TEST_F(SystemFileWatcherTest, ReportsTheRootGoingAndComingBack) {
    auto events = watcher.events({root}, {});
    std::filesystem::remove_all(root);
    readUntilPath(events, root, FileChangeFlags::rootChanged);

    std::filesystem::create_directories(root / "sub");
    readUntilPath(events, root, FileChangeFlags::rootChanged);
    write(root / "sub" / "file");
    readUntilPath(events, root / "sub" / "file");
}

TEST_F(SystemFileWatcherTest, ReportsTheRootMovedWithAFolderAboveIt) {
    auto nested = folder / "above" / "root";
    std::filesystem::create_directories(nested);
    auto events = watcher.events({nested}, {});
    std::filesystem::rename(folder / "above", folder / "elsewhere");
    readUntilPath(events, nested, FileChangeFlags::rootChanged);

    // What happens in the moved tree is no longer below the watched path.
    write(folder / "elsewhere" / "root" / "file");
    std::filesystem::create_directories(nested);
    // Files made before the new root is watched are found by the rescan its return asks for.
    readUntilPath(events, nested, FileChangeFlags::rootChanged);
    writeUntilReported(events, nested / "marker");
    EXPECT_FALSE(wasSeen(nested / "file"));
}

TEST_F(SystemFileWatcherTest, FollowsTheRootWhenTheWayToItChanges) {
    // Each case: what is there at the start, the root, and a change of the way to it (or of the
    // root itself) after which a root is at the root's path again. With `held`, the old root is
    // kept open meanwhile, so that the kernel tells of its removal only once it is let go.
    struct Case {
        const char *what;
        std::function<void()> before;
        std::filesystem::path root;
        std::function<void()> change;
        bool held = false;
    };
    auto above = folder / "above";
    auto staging = folder / "staging";
    auto makeStagedRoot = [&] {
        std::filesystem::create_directories(staging / "root");
        write(staging / "root" / "made-before");
    };
    const std::vector<Case> cases = {
        {"a folder on the way removed and made again",
         [&] { std::filesystem::create_directories(above / "root"); }, above / "root",
         [&] {
             std::filesystem::remove_all(above);
             std::filesystem::create_directories(above / "root");
         }},
        {"a folder on the way moved away and another moved in",
         [&] {
             std::filesystem::create_directories(above / "root");
             makeStagedRoot();
         },
         above / "root",
         [&] {
             std::filesystem::rename(above, folder / "away");
             std::filesystem::rename(staging, above);
         }},
        // Only an empty folder can be renamed over, so only one that holds no root yet.
        {"an empty folder on the way renamed over",
         [&] {
             std::filesystem::create_directories(above);
             makeStagedRoot();
         },
         above / "root", [&] { std::filesystem::rename(staging, above); }},
        {"an empty root renamed over",
         [&] {
             std::filesystem::create_directories(above / "root");
             makeStagedRoot();
         },
         above / "root", [&] { std::filesystem::rename(staging / "root", above / "root"); }, true},
        {"a link on the way pointed elsewhere",
         [&] {
             std::filesystem::create_directories(folder / "one" / "root");
             std::filesystem::create_directories(folder / "two" / "root");
             std::filesystem::create_directory_symlink(folder / "one", folder / "link");
         },
         folder / "link" / "root",
         [&] {
             std::filesystem::create_directory_symlink(folder / "two", folder / "link.new");
             std::filesystem::rename(folder / "link.new", folder / "link");
         }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        seen.clear();
        test.before();
        auto events = watcher.events({test.root}, {});
        int held = test.held ? ::open(test.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        test.change();
        readUntilPath(events, test.root, FileChangeFlags::rootChanged);
        writeUntilReported(events, test.root / "marker");
        if (held >= 0)
            ::close(held);
    }
}

TEST_F(SystemFileWatcherTest, FollowsARootFileReplacedByAnother) {
    auto settings = temporary.write("settings.json", "{}");
    auto events = watcher.events({settings}, {});
    // Kept open, as a reader may, so that the kernel tells of the old file's removal only later.
    std::ifstream reader(settings);
    temporary.replace("settings.json", "{\"a\":1}");
    readUntilPath(events, settings, FileChangeFlags::rootChanged);
    // Only the new file's own writes tell of it now.
    seen.clear();
    auto until = std::chrono::steady_clock::now() + deadline;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < until) {
        temporary.append("settings.json", " ");
        found = readFor(
            events,
            [&](const FileChange &change) {
                return change.path == settings && change.flags.isEmpty();
            },
            250ms);
    }
    EXPECT_TRUE(found) << "a write to the new file was never reported";
}

TEST_F(SystemFileWatcherTest, AGuardSharedWithAStoppedWatchKeepsGuarding) {
    // Two watches guard the same folders on the way; one stops, the other still hears of them.
    struct Case {
        const char *what;
        // The folder whose change the remaining watch is to hear of, and that change.
        std::function<void(const std::filesystem::path &kept)> change;
        bool keptRootExists;
    };
    const std::vector<Case> cases = {
        {"the folder above moved away",
         [&](const std::filesystem::path &) {
             std::filesystem::rename(folder / "above", folder / "away");
         },
         true},
        {"the missing root made",
         [&](const std::filesystem::path &kept) { std::filesystem::create_directory(kept); },
         false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "above" / "stopped");
        auto kept = folder / "above" / "kept";
        if (test.keptRootExists)
            std::filesystem::create_directory(kept);
        seen.clear();
        auto events = watcher.events({kept}, {});
        {
            auto stopped =
                watcher.events({folder / "above" / "stopped", folder / "above" / "other"}, {});
            // Stopped once it certainly runs.
            write(folder / "above" / "stopped" / "file");
            readUntilPath(stopped, folder / "above" / "stopped" / "file");
            seen.clear();
        }
        test.change(kept);
        readUntilPath(events, kept, FileChangeFlags::rootChanged);
    }
}

TEST_F(SystemFileWatcherTest, FindsARootMadeJustBeforeTheFolderAboveItIsWatched) {
    // The folder above the root appears; by the time its watch lands, the root is already in it,
    // so no event will tell of the root. Made here inside the watch's own call to be certain.
    auto above = folder / "above";
    auto nested = above / "root";
    std::atomic<bool> madeEarly = false;
    SystemFileWatcher racing(0.05s, [&](int fd, const char *path, std::uint32_t mask) {
        if (path == above.string() && !madeEarly.exchange(true))
            std::filesystem::create_directory(nested);
        return ::inotify_add_watch(fd, path, mask);
    });
    auto events = racing.events({nested}, {});
    std::filesystem::create_directory(above);
    readUntilPath(events, nested, FileChangeFlags::rootChanged);
    EXPECT_TRUE(madeEarly);
    write(nested / "marker");
    readUntilPath(events, nested / "marker");
}

TEST_F(SystemFileWatcherTest, FollowsARootMadeAfterTheStart) {
    auto later = folder / "not" / "yet";
    auto changes = watcher.changes({later});
    std::filesystem::create_directories(later / "deeper");
    write(later / "deeper" / "file");
    auto until = std::chrono::steady_clock::now() + deadline;
    bool found = false;
    while (!found) {
        auto change = nextBefore(changes, until);
        ASSERT_TRUE(change) << "the change below the new root did not come";
        found = change->path == later / "deeper" / "file";
        // Only the batch form flags the root's own changes.
        EXPECT_TRUE(change->flags.isEmpty()) << change->path;
    }
}

TEST_F(SystemFileWatcherTest, CopesWithFoldersVanishingUnderIt) {
    auto events = watcher.events({root}, {});
    for (int round = 0; round < 200; ++round) {
        std::filesystem::create_directories(root / "churn" / "a" / "b" / "c");
        write(root / "churn" / "a" / "b" / "c" / "f");
        std::filesystem::remove_all(root / "churn");
    }
    write(root / "marker");
    readUntilPath(events, root / "marker");
}

TEST_F(SystemFileWatcherTest, WatchesATreeOfThousandsOfFolders) {
    for (int outer = 0; outer < 40; ++outer) {
        for (int inner = 0; inner < 50; ++inner)
            std::filesystem::create_directories(root / std::to_string(outer) /
                                                std::to_string(inner));
    }
    auto events = watcher.events({root}, {});
    write(root / "39" / "49" / "deep");
    write(root / "0" / "0" / "first");
    readUntil(events, [&](const FileChange &) {
        return wasSeen(root / "39" / "49" / "deep") && wasSeen(root / "0" / "0" / "first");
    });
}

TEST_F(SystemFileWatcherTest, WithoutFoldersTheStreamsEndAtOnce) {
    auto descriptors = countEntries("/proc/self/fd");
    auto events = watcher.events({}, {root});
    auto changes = watcher.changes({});
    EXPECT_EQ(countEntries("/proc/self/fd"), descriptors);
    auto until = std::chrono::steady_clock::now() + deadline;
    EXPECT_FALSE(nextBefore(events, until));
    EXPECT_FALSE(nextBefore(changes, until));
}

TEST_F(SystemFileWatcherTest, StoppingReleasesEverything) {
    auto descriptors = countEntries("/proc/self/fd");
    auto threads = countEntries("/proc/self/task");
    {
        auto events = watcher.events({root}, {});
        auto changes = watcher.changes({root});
        write(root / "file");
        readUntilPath(events, root / "file");
        // Dropped with changes still flowing and undelivered.
        for (int index = 0; index < 100; ++index)
            write(root / ("busy" + std::to_string(index)));
    }
    EXPECT_EQ(countEntries("/proc/self/fd"), descriptors);
    // A joined thread can stay listed for a moment after its join.
    EXPECT_TRUE(
        corvane::testing::eventually([&] { return countEntries("/proc/self/task") == threads; }));
}

TEST_F(SystemFileWatcherTest, AWatchThatCannotStartSaysSoOnce) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs free descriptors of its own";
#endif
    // Leave no descriptor free, so that the watch cannot make its inotify instance.
    Log::indexer();
    rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = previous;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto events = watcher.events({root, folder}, {});
    auto changes = watcher.changes({root});
    ::setrlimit(RLIMIT_NOFILE, &previous);

    auto until = std::chrono::steady_clock::now() + deadline;
    auto first = nextBefore(events, until);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first,
              FileWatchEvent::startFailed(std::string("inotify_init1 failed for 2 roots: ") +
                                          std::strerror(EMFILE)));
    EXPECT_FALSE(nextBefore(events, until));
    EXPECT_FALSE(nextBefore(changes, until));
}

TEST_F(SystemFileWatcherTest, RunningOutOfWatchesIsNeverSilent) {
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    auto budget = std::make_shared<std::atomic<int>>(0);
    SystemFileWatcher limited(0.05s, [budget](int fd, const char *path, std::uint32_t mask) {
        if (budget->fetch_sub(1) <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path, mask);
    });

    // Too few watches for the tree: the watch does not start.
    budget->store(2);
    auto failed = limited.events({root}, {});
    auto first = nextBefore(failed, std::chrono::steady_clock::now() + deadline);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, FileWatchEvent::startFailed(
                          "inotify_add_watch failed for 1 roots: the limit of inotify watches is "
                          "reached (fs.inotify.max_user_watches)"));

    // Enough to start, then a new folder finds none left: it is to be looked at again.
    budget->store(1000);
    auto events = limited.events({root}, {});
    budget->store(0);
    std::filesystem::create_directories(root / "new");
    readUntilPath(events, root / "new", FileChangeFlags::mustRescan);
}

TEST_F(SystemFileWatcherTest, LostEventsCallForARescanAndTheWatchGoesOn) {
    // The reader is held up adding the watch of one folder while far more events come than the
    // kernel keeps.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false;
    SystemFileWatcher gated(0.05s, [&](int fd, const char *path, std::uint32_t mask) {
        if (std::string_view(path).ends_with("/gate")) {
            std::unique_lock guard(lock);
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
        }
        return ::inotify_add_watch(fd, path, mask);
    });
    auto events = gated.events({root}, {});
    std::filesystem::create_directory(root / "gate");
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, deadline, [&] { return held; }));
    }

    int kept = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> kept;
    ASSERT_GT(kept, 0);
    {
        // Alternating files, so that the kernel cannot merge one event into the one before.
        std::ofstream first(root / "a"), second(root / "b");
        for (int index = 0; index < kept; ++index) {
            (index % 2 ? first : second) << 'x' << std::flush;
        }
    }
    std::filesystem::create_directory(root / "during");
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();

    readUntilPath(events, root, FileChangeFlags::mustRescan);
    // The folder whose news was lost is watched all the same.
    write(root / "during" / "file");
    readUntilPath(events, root / "during" / "file");
}
