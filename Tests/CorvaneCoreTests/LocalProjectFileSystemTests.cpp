/*
 * Runs LocalProjectFileSystem against real files, folders and links below the fixture's root, and
 * compares what it lists, stats, reads and resolves with what was put there. Two tests swap the
 * disk watcher for RecordingWatcher, which keeps the arguments of a watch and lets the test push
 * events through the stream it handed out. The last test uses the system's own watcher, with a
 * second thread writing until a change is seen or the writes run out.
 */
#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "FilesFixture.h"

#include <condition_variable>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

class LocalFilesTest : public corvane::core::testing::FilesTest {
protected:
    // Each call builds a new object, so the calls of one test share nothing but the disk. It has
    // no lister and no watcher, which is why listProject and eventsUnder answer empty for it.
    LocalProjectFileSystem files() const {
        return LocalProjectFileSystem(nullptr, nullptr, {}, root + "/home", true);
    }
};

// Records what a watch asked for and hands out a stream the test feeds.
class RecordingWatcher final : public FileSystemWatching {
public:
    // The stream is finished before it is handed out, so a reader meets its end at once.
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &) override {
        auto [stream, continuation] = Stream<FileChange>::make();
        continuation.finish();
        return std::move(stream);
    }
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override {
        this->roots = roots;
        this->excluding = excluding;
        auto [stream, continuation] = Stream<FileWatchEvent>::make();
        // The continuation is kept so that a test can yield after eventsUnder has returned. It is
        // empty until events() has run, so a test must start a watch before it uses feed.
        feed = continuation;
        return std::move(stream);
    }

    std::vector<std::filesystem::path> roots;
    std::vector<std::filesystem::path> excluding;
    std::optional<StreamContinuation<FileWatchEvent>> feed;
};

TEST_F(LocalFilesTest, ListsEntriesWithTheirStatsAndRealLocations) {
    write("real/file.txt", "hello");
    link("folder-link", at("real"));
    link("dangling", "nowhere");
    link("up", "real");
    // The four entries are the direct children only; real/file.txt is not among them. Links to
    // folders sort with the folders, by name, and the dangling link comes last although its name
    // sorts first. The slash at the end of the argument must not show up in the entries' paths.
    auto listing = files().list(root + "/", false);
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_TRUE(listing.isComplete);
    EXPECT_TRUE(listing.isWritable);
    EXPECT_EQ(listing.notice, std::nullopt);

    const auto &folderLink = listing.entries[0];
    EXPECT_EQ(folderLink.name, "folder-link");
    EXPECT_EQ(folderLink.path, at("folder-link"));
    EXPECT_EQ(folderLink.stat.kind, FileStat::Kind::folder);
    // The target is the text stored in the link, not a resolved path: the dangling link below
    // gives plain "nowhere".
    EXPECT_EQ(folderLink.stat.symlinkTarget, at("real"));
    EXPECT_EQ(folderLink.resolvedPath, at("real"));

    const auto &real = listing.entries[1];
    EXPECT_EQ(real.name, "real");
    EXPECT_EQ(real.resolvedPath, at("real"));
    EXPECT_EQ(real.stat.symlinkTarget, std::nullopt);

    const auto &dangling = listing.entries[3];
    EXPECT_EQ(dangling.name, "dangling");
    EXPECT_EQ(dangling.stat.kind, FileStat::Kind::missing);
    EXPECT_EQ(dangling.stat.symlinkTarget, "nowhere");
    EXPECT_EQ(dangling.resolvedPath, std::nullopt);
    EXPECT_FALSE(dangling.stat.isWritable);

    // Listing through a link keeps the link's name in path, while resolvedPath leads to the real
    // folder.
    auto inner = files().list(at("folder-link"), false);
    ASSERT_EQ(inner.entries.size(), 1u);
    EXPECT_EQ(inner.entries[0].path, at("folder-link/file.txt"));
    EXPECT_EQ(inner.entries[0].resolvedPath, at("real/file.txt"));
    EXPECT_EQ(inner.entries[0].stat.size, 5);
}

TEST_F(LocalFilesTest, ListingTheRootJoinsWithoutDoubleSlashes) {
    auto listing = files().list("/", false);
    ASSERT_FALSE(listing.entries.empty());
    // Joining "/" and "tmp" with another slash would give "//tmp"; the path has to be "/tmp".
    for (const auto &entry : listing.entries)
        EXPECT_EQ(entry.path, "/" + entry.name);
}

TEST_F(LocalFilesTest, AFolderThatCantBeReadIsRefused) {
    try {
        files().list(at("missing"), true);
        FAIL() << "no error";
    } catch (const ProjectFileError &error) {
        // A missing folder is reported with the kind denied as well; only the system's text tells
        // the reason.
        EXPECT_EQ(error.kind(), ProjectFileError::Kind::denied);
        EXPECT_EQ(error.text(), "No such file or directory");
    }
}

TEST_F(LocalFilesTest, StatsPathsLinksAndLoops) {
    std::string file = write("file", "abc");
    ::chmod(file.c_str(), 04755);
    auto stat = LocalProjectFileSystem::statOrRefusal(file);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->kind, FileStat::Kind::regular);
    // The mode keeps the setuid bit but drops the file type: a raw st_mode of 0104755 becomes
    // 04755.
    EXPECT_EQ(stat->mode, 04755);
    EXPECT_EQ(stat->linkCount, 1);
    // A path below a regular file fails with another system error than a missing name, yet both
    // count as nothing there and not as a refusal.
    EXPECT_EQ(LocalProjectFileSystem::statOrRefusal(at("file/under")), std::nullopt);
    EXPECT_EQ(LocalProjectFileSystem::statOrRefusal(at("nothing")), std::nullopt);
    link("loop1", at("loop2"));
    link("loop2", at("loop1"));
    // Following the loop fails, but the link itself exists. The answer is therefore a stat of kind
    // missing with the link's target, as for a dangling link, and not an empty one.
    auto loop = LocalProjectFileSystem::statOrRefusal(at("loop1"));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->kind, FileStat::Kind::missing);
    EXPECT_EQ(loop->symlinkTarget, at("loop2"));
    EXPECT_EQ(files().stat(folder("dir"))->kind, FileStat::Kind::folder);
}

TEST_F(LocalFilesTest, ReadsWholeFilesOrOnlyTheirHead) {
    std::string big = write("big", std::string(10000, 'b'));
    std::string empty = write("empty", "");
    struct Case {
        std::string path;
        std::int64_t limit;
        std::size_t bytes;
        bool whole;
    };
    // The limit is inclusive: 10000 bytes with a limit of 10000 come whole. One byte less does not
    // cut at 9999 but falls back to a head of 8000 bytes, which even a limit of 0 gives. The empty
    // file is whole at limit 0, since it has nothing beyond it.
    for (const Case &c : std::vector<Case>{{big, 10000, 10000, true},
                                           {big, 9999, 8000, false},
                                           {big, 0, 8000, false},
                                           {empty, 0, 0, true}}) {
        auto reading = files().read(c.path, c.limit);
        ASSERT_TRUE(reading) << c.limit;
        EXPECT_EQ(reading->data.size(), c.bytes) << c.limit;
        EXPECT_EQ(reading->isWhole, c.whole) << c.limit;
    }
    EXPECT_EQ(files().read(at("nothing"), 10), std::nullopt);
    link("dangling", "nowhere");
    EXPECT_EQ(files().read(at("dangling"), 10), std::nullopt);
    try {
        // A folder throws, unlike a missing file or a dangling link, which give an empty result.
        files().read(folder("dir"), 10);
        FAIL() << "no error";
    } catch (const ProjectFileError &error) {
        EXPECT_EQ(error.kind(), ProjectFileError::Kind::notRegular);
    }
}

TEST_F(LocalFilesTest, PeeksAtTheHeadOfFilesOnly) {
    std::string big = write("big", std::string(9000, 'p'));
    auto peek = files().peek(big);
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->head.size(), 8000u);
    // The size is that of the whole file, so a caller can tell that 8000 of 9000 bytes were read.
    EXPECT_EQ(peek->stat.size, 9000);
    auto folderPeek = files().peek(folder("dir"));
    ASSERT_TRUE(folderPeek);
    // A folder still gives its stat, with no head; only a path with nothing there gives no peek.
    EXPECT_TRUE(folderPeek->head.empty());
    EXPECT_EQ(files().peek(at("nothing")), std::nullopt);
}

TEST_F(LocalFilesTest, ResolvesLinksAndKeepsTheMissingTail) {
    folder("real");
    link("linked", at("real"));
    // "linked" exists and becomes "real"; "new/file" does not exist and is appended as it stands,
    // without the last slash.
    EXPECT_EQ(files().resolve(at("linked/new/file/")), at("real/new/file"));
}

TEST_F(LocalFilesTest, WithoutListerOrWatcherAnswersEmpty) {
    auto listing = files().listProject(root, false);
    EXPECT_EQ(listing, (ProjectFileListing{{}, true, std::nullopt}));
    auto stream = files().eventsUnder({root});
    EXPECT_EQ(stream.next(), std::nullopt);
    auto watcher = std::make_shared<RecordingWatcher>();
    LocalProjectFileSystem watching(nullptr, watcher, {}, root, true);
    // With no roots the stream ends by itself even though there is a watcher. A stream from
    // RecordingWatcher would stay open here, since nothing finishes its feed.
    auto none = watching.eventsUnder({});
    EXPECT_EQ(none.next(), std::nullopt);
}

TEST_F(LocalFilesTest, ExcludesToolFoldersOfTheFirstTwoFoldersAndPassesEventsOn) {
    auto watcher = std::make_shared<RecordingWatcher>();
    LocalProjectFileSystem watching(nullptr, watcher, {}, root, true);
    // The roots reach the watcher unchanged, "/b/" with its slash, but the excluded paths are
    // joined without a double one. Two folders with four names each make eight paths; "/c" is the
    // third folder and adds none. The comparison also fixes their order.
    auto stream = watching.eventsUnder({"/a", "/b/", "/c"});
    EXPECT_EQ(watcher->roots, (std::vector<std::filesystem::path>{"/a", "/b/", "/c"}));
    std::vector<std::filesystem::path> expected;
    for (const char *folder : {"/a", "/b"})
        for (const char *name : {".git", "node_modules", ".build", "DerivedData"})
            expected.push_back(std::string(folder) + "/" + name);
    EXPECT_EQ(watcher->excluding, expected);

    Date now = std::chrono::system_clock::now();
    // All events are yielded before the first read, so the stream has to hold them and give its
    // end only after them. The mustRescan flag and the failure's text must come through unchanged.
    watcher->feed->yield(FileWatchEvent::changes({{"/a/x", now, FileChangeFlags::mustRescan}}));
    watcher->feed->yield(FileWatchEvent::startFailed("no watches left"));
    watcher->feed->finish();
    EXPECT_EQ(stream.next(),
              ProjectFileEvent::changes({{"/a/x", now, FileChangeFlags::mustRescan}}));
    EXPECT_EQ(stream.next(), ProjectFileEvent::startFailed("no watches left"));
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST_F(LocalFilesTest, FollowsRealChangesOnDisk) {
    auto watcher = std::make_shared<SystemFileWatcher>(std::chrono::duration<double>(0.05));
    LocalProjectFileSystem watching(nullptr, watcher, {}, root, true);
    std::string project = folder("project");
    // The watched file does not exist yet; the writer creates it with its first write.
    auto stream = watching.eventsForFiles({project + "/notes.md"});
    // The watch is set up by the time a first change lands; keep writing until one is seen.
    std::stop_source timeout;
    std::jthread writer([&](std::stop_token stop) {
        for (int i = 0; i < 100 && !stop.stop_requested(); ++i) {
            // The text differs in each round, so each write changes the content.
            write("project/notes.md", "v" + std::to_string(i));
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock guard(lock);
            // The predicate is never true, so this is a sleep of 50 ms that a stop request cuts
            // short. A hundred rounds bound the test to roughly five seconds of writing.
            wake.wait_for(guard, stop, 50ms, [] { return false; });
        }
        // Wakes the reader below once the writes are over; without it a watch that reports nothing
        // would leave the test waiting.
        timeout.request_stop();
    });
    bool seen = false;
    while (!seen) {
        // An empty event means that the stream ended or the timeout fired; the loop then leaves
        // with seen still false and the test fails.
        auto event = stream.next(timeout.get_token());
        if (!event)
            break;
        // Events of other kinds, and changes to other paths, are passed over.
        if (const auto *batch = std::get_if<ProjectFileEvent::Changes>(&event->value))
            for (const auto &change : batch->changes)
                seen = seen || change.path == project + "/notes.md";
    }
    writer.request_stop();
    EXPECT_TRUE(seen);
}

} // namespace
