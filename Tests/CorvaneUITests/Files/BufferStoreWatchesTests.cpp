#include "Files/FileServicesFixture.h"
#include "Support/LocalShellRunner.h"
#include "Support/QuietMirror.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "CorvaneCore/System/SystemFileWatcher.h"

#include "model/Unicode.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/inotify.h>

namespace corvane::ui::testing {
namespace {

using namespace std::chrono_literals;
using Fixture = FileServicesFixture;

// This computer's files seen as another computer's: only the machine, the case rule and the
// single-file watch differ, which is what the store treats differently. Records what it was
// asked to watch.
class FarFiles final : public core::ProjectFileSystem {
public:
    FarFiles(std::shared_ptr<core::ProjectFileSystem> near, MachineID machine)
        : near_(std::move(near)), machine_(std::move(machine)) {}

    std::optional<MachineID> machine() const override { return machine_; }
    const std::string &home() const override { return near_->home(); }
    bool isCaseSensitive() const override { return true; }
    const std::vector<std::string> &protectedRoots() const override { return roots_; }
    std::optional<ReadOnlyCause> readOnlyCause() const override { return std::nullopt; }
    FolderListing list(const std::string &path, bool hidden) override {
        return near_->list(path, hidden);
    }
    std::optional<FileStat> stat(const std::string &path) override { return near_->stat(path); }
    std::optional<FilePeek> peek(const std::string &path) override { return near_->peek(path); }
    std::optional<FileReading> read(const std::string &path, std::int64_t limit) override {
        return near_->read(path, limit);
    }
    std::string resolve(const std::string &path) override { return near_->resolve(path); }
    SaveOutcome save(const Bytes &data, const std::string &path, const SaveExpectation &expected,
                     bool splitting, bool dropping) override {
        return near_->save(data, path, expected, splitting, dropping);
    }
    FileStat createEmpty(const std::string &path) override { return near_->createEmpty(path); }
    core::ProjectFileListing listProject(const std::string &path, bool hidden) override {
        return near_->listProject(path, hidden);
    }
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &folders) override {
        return near_->eventsUnder(folders);
    }
    Stream<ProjectFileEvent> eventsForFiles(const std::vector<std::string> &files) override {
        {
            std::lock_guard guard(lock);
            watchedFiles.insert(watchedFiles.end(), files.begin(), files.end());
        }
        return near_->eventsForFiles(files);
    }

    std::mutex lock;
    std::vector<std::string> watchedFiles;

private:
    std::shared_ptr<core::ProjectFileSystem> near_;
    MachineID machine_;
    std::vector<std::string> roots_;
};

// The folders inotify watches were added for, so that a test can wait for a watch to land; and
// one folder whose watch is held back just before it lands, until the test lets it go.
struct LandedWatches {
    // Whether the watch of the key landed: on its folder, or for a file watched on its own, on
    // the file's folder. Only the exact folder counts: the guards of a watch land on the
    // folders above it, which a folder's own watch must not be taken for.
    bool covers(const FileKey &key) {
        const std::string folder =
            key.machine ? std::filesystem::path(key.path).parent_path().string() : key.path;
        std::lock_guard guard(lock);
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    }

    // On the watch's own thread, before each inotify watch is added.
    void arriving(const std::string &path) {
        std::unique_lock guard(lock);
        if (heldBack.empty() || path != heldBack)
            return;
        waiting = true;
        changed.notify_all();
        changed.wait(guard, [&] { return heldBack.empty(); });
    }
    void holdBack(std::string path) {
        std::lock_guard guard(lock);
        heldBack = std::move(path);
    }
    bool isHoldingBack() {
        std::lock_guard guard(lock);
        return waiting;
    }
    void letGo() {
        {
            std::lock_guard guard(lock);
            heldBack.clear();
        }
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> folders;
    std::string heldBack;
    bool waiting = false;
};

// This computer's files and another computer's, which is every other computer asked for.
FileSystems fileSystemsWith(FileSystems::FileSystem local, FileSystems::FileSystem remote,
                            Background &background, Sleeper &sleeper) {
    FileSystems systems;
    systems.local = std::move(local);
    systems.background = &background;
    systems.sleeper = &sleeper;
    systems.remote = [remote](MachineID) -> QCoro::Task<FileSystems::FileSystem> {
        co_return remote;
    };
    return systems;
}

// A store over a temporary folder whose files are really watched, with real timers, so that a
// change on disk reaches the open buffers by itself.
struct Watching {
    QTemporaryDir folder;
    std::filesystem::path root{
        core::FilePaths::key(core::FilePaths::resolved(folder.path().toStdString()))};
    Background background{2};
    TimerSleeper sleeper;
    std::shared_ptr<LandedWatches> landed = std::make_shared<LandedWatches>();
    std::shared_ptr<core::SystemFileWatcher> watcher = std::make_shared<core::SystemFileWatcher>(
        std::chrono::duration<double>(0.02),
        [landed = landed](int fd, const char *path, std::uint32_t mask) {
            landed->arriving(path);
            const int watch = ::inotify_add_watch(fd, path, mask);
            if (watch >= 0) {
                std::lock_guard guard(landed->lock);
                landed->folders.emplace_back(path);
            }
            return watch;
        });
    std::shared_ptr<core::LocalProjectFileSystem> local =
        std::make_shared<core::LocalProjectFileSystem>(
            nullptr, watcher, std::vector<std::filesystem::path>{}, root, true);
    MachineID far = *MachineID::fromRawValue("0123456789ab");
    std::shared_ptr<FarFiles> farFiles = std::make_shared<FarFiles>(local, far);
    std::unique_ptr<BufferStore> store = std::make_unique<BufferStore>(fileSystems());

    FileSystems fileSystems() { return fileSystemsWith(local, farFiles, background, sleeper); }
    ~Watching() {
        // A watch still held back would keep its feed, and so the store's end, waiting.
        landed->letGo();
        store.reset();
        for (int round = 0; round < 10; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }

    std::filesystem::path write(const std::string &name, const std::string &bytes) const {
        const std::filesystem::path path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    BufferStore::Buffer open(const std::filesystem::path &path, Uuid holder = Uuid::random()) {
        const auto opened = Fixture::run(store->open(path, holder, std::nullopt));
        return opened.buffer() ? *opened.buffer() : nullptr;
    }
    BufferStore::Buffer openFar(const std::filesystem::path &path) {
        const auto opened = Fixture::run(
            store->open(FileLocation{far, path.string()}, Uuid::random(), std::nullopt));
        return opened.buffer() ? *opened.buffer() : nullptr;
    }
    FileKey here(const std::filesystem::path &folder) const {
        return FileKey{std::nullopt, folder.string()};
    }
};

// A watch is set up on a thread of its own, and its buffers look at their files once it is in
// place: wait until every watched folder's own inotify watch has landed before changing a file,
// so that the change is one the watch reports.
void settle(Watching &w) {
    for (int round = 0; round < 5; ++round) {
        w.background.pool().waitForDone();
        EventLoop::drain();
    }
    EXPECT_TRUE(Fixture::until([&] {
        const auto keys = w.store->watchKeys();
        return std::all_of(keys.begin(), keys.end(),
                           [&](const FileKey &key) { return w.landed->covers(key); });
    })) << "a watch never landed";
}

TEST(BufferStoreWatchesTest, AFileChangedRemovedOrMovedBehindAnOpenBufferIsNoticedByItself) {
    Watching w;
    const auto path = w.write("notes/a.txt", "one\n");
    BufferStore::Buffer buffer = w.open(path);
    ASSERT_TRUE(buffer);
    settle(w);

    w.write("notes/a.txt", "two\n");
    EXPECT_TRUE(Fixture::until([&] { return buffer->text() == "two\n"; }))
        << "a clean buffer takes the new text";

    QTextCursor(&buffer->document()).insertText("mine ");
    w.write("notes/a.txt", "three\n");
    EXPECT_TRUE(Fixture::until([&] { return buffer->conflict().has_value(); }))
        << "unsaved edits are kept and the change is told";
    EXPECT_EQ(buffer->text(), "mine two\n");

    std::filesystem::rename(path, w.root / "notes" / "b.txt");
    EXPECT_TRUE(Fixture::until([&] {
        return buffer->conflict() && buffer->conflict()->isDeleted();
    })) << "a file moved away is gone for its buffer";
}

TEST(BufferStoreWatchesTest, OneWatchPerFolderIsSharedAndStopsWithItsLastBuffer) {
    Watching w;
    const Uuid first = Uuid::random(), second = Uuid::random(), deeper = Uuid::random();
    BufferStore::Buffer a = w.open(w.write("src/a.txt", "a"), first);
    BufferStore::Buffer b = w.open(w.write("src/b.txt", "b"), second);
    BufferStore::Buffer c = w.open(w.write("src/lib/c.txt", "c"), deeper);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(w.store->watchKeys(),
              (std::vector<FileKey>{w.here(w.root / "src"), w.here(w.root / "src" / "lib")}));
    EXPECT_EQ(w.store->watchKey(*a), w.store->watchKey(*b));

    w.store->release(a, first);
    EXPECT_EQ(w.store->watchKeys().size(), 2u) << "the other file of the folder keeps it";
    w.store->release(b, second);
    EXPECT_EQ(w.store->watchKeys(), (std::vector<FileKey>{w.here(w.root / "src" / "lib")}));
    w.store->release(c, deeper);
    EXPECT_TRUE(w.store->watchKeys().empty());
}

TEST(BufferStoreWatchesTest, FilesOfAnotherComputerAreWatchedOneByOne) {
    Watching w;
    const auto a = w.write("far/a.txt", "a\n"), b = w.write("far/b.txt", "b\n");
    BufferStore::Buffer first = w.openFar(a), second = w.openFar(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(w.store->watchKeys(),
              (std::vector<FileKey>{FileKey{w.far, a.string()}, FileKey{w.far, b.string()}}));
    EXPECT_TRUE(Fixture::until([&] {
        std::lock_guard guard(w.farFiles->lock);
        return w.farFiles->watchedFiles.size() == 2;
    })) << "each file's own watch, asked off the main thread";
    settle(w);
    w.write("far/a.txt", "changed\n");
    EXPECT_TRUE(Fixture::until([&] { return first->text() == "changed\n"; }));
    EXPECT_EQ(second->text(), "b\n");
}

TEST(BufferStoreWatchesTest, AMovedFileOfAnotherComputerIsWatchedAtItsNewPath) {
    Watching w;
    const auto before = w.write("far/a.txt", "a\n");
    BufferStore::Buffer buffer = w.openFar(before);
    ASSERT_TRUE(buffer);
    const auto after = w.root / "far" / "b.txt";
    std::filesystem::rename(before, after);
    const auto refiled = w.store->move(FileMove{before.string(), after.string()}, before.string(),
                                       after.string(), *w.farFiles);
    ASSERT_EQ(refiled.size(), 1u);
    EXPECT_EQ(w.store->watchKeys(), (std::vector<FileKey>{FileKey{w.far, after.string()}}));
    settle(w);
    w.write("far/b.txt", "b\n");
    EXPECT_TRUE(Fixture::until([&] { return buffer->text() == "b\n"; }));
}

// A card's file is watched for its holder, once it shows the card, as an open buffer's is, here
// and on another computer: a change to it is told to its holder alone, and the watch goes with
// the last card.
TEST(BufferStoreWatchesTest, ACardsHolderHearsWhenItsFileChanges) {
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far ? "another computer" : "this computer");
        Watching w;
        const std::optional<MachineID> machine = far ? std::optional(w.far) : std::nullopt;
        const auto changing = w.write("bin/a.bin", std::string("\0\1", 2));
        const auto staying = w.write("bin/b.bin", std::string("\0\2", 2));
        const Uuid first = Uuid::random(), second = Uuid::random();
        for (const auto &[path, holder] : {std::pair(changing, first), std::pair(staying, second)})
            ASSERT_TRUE(std::holds_alternative<FileCard>(
                Fixture::run(
                    w.store->open(FileLocation{machine, path.string()}, holder, std::nullopt))
                    .value));
        EXPECT_TRUE(w.store->watchKeys().empty()) << "only a card shown is followed";
        w.store->followCard(first);
        w.store->followCard(second);
        std::vector<Uuid> told;
        QObject::connect(w.store.get(), &BufferStore::cardFileChanged,
                         [&](Uuid holder) { told.push_back(holder); });
        EXPECT_EQ(w.store->watchKeys().size(), far ? 2u : 1u);
        settle(w);

        std::ofstream(changing, std::ios::binary) << std::string("\0\1\2", 3);
        EXPECT_TRUE(Fixture::until([&] { return !told.empty(); })) << "never told";
        for (int round = 0; round < 5; ++round) {
            w.background.pool().waitForDone();
            EventLoop::drain();
        }
        EXPECT_TRUE(std::all_of(told.begin(), told.end(),
                                [&](const Uuid &holder) { return holder == first; }));

        w.store->unfollowCard(first);
        EXPECT_EQ(w.store->watchKeys().size(), 1u) << "the other card keeps its watch";
        w.store->unfollowCard(second);
        EXPECT_TRUE(w.store->watchKeys().empty());
    }
}

TEST(BufferStoreWatchesTest, TheHomeFolderAndWhatIsAboveItAreNeverWatched) {
    Watching w;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString((w.root / "home").string()));
    BufferStore::Buffer inHome = w.open(w.write("home/.profile", "x"));
    BufferStore::Buffer above = w.open(w.write("top.txt", "y"));
    BufferStore::Buffer below = w.open(w.write("home/work/z.txt", "z"));
    qputenv("HOME", home);
    ASSERT_TRUE(inHome && above && below);
    EXPECT_EQ(w.store->watchKey(*inHome), w.here(w.root / "home")) << "registered all the same";
    EXPECT_EQ(w.store->watchKeys(), (std::vector<FileKey>{w.here(w.root / "home" / "work")}));
}

TEST(BufferStoreWatchesTest, AHintNamesOnlyTheFilesDirectlyInTheWatchedFolder) {
    using Hint = BufferStore::FolderHint;
    auto change = [](std::string path, FileChangeFlags flags = {}) {
        return ProjectFileChange{std::move(path), Date(), flags};
    };
    struct Case {
        const char *what;
        std::vector<ProjectFileChange> changes;
        bool folding;
        std::optional<Hint> expected;
    };
    const std::vector<Case> cases{
        {"a file of the folder", {change("/w/src/a.txt")}, false, Hint{false, {"/w/src/a.txt"}}},
        {"a file in a subfolder", {change("/w/src/lib/a.txt")}, false, std::nullopt},
        {"elsewhere", {change("/w/other/a.txt"), change("/w/srcx")}, false, std::nullopt},
        {"the folder itself", {change("/w/src/")}, false, Hint{true, {}}},
        {"lost events", {change("/w/src/lib", FileChangeFlags::mustRescan)}, false, Hint{true, {}}},
        {"the root moved", {change("/w", FileChangeFlags::rootChanged)}, false, Hint{true, {}}},
        {"letter case folded",
         {change("/W/Src/A.TXT"), change("/w/src/b.txt/")},
         true,
         Hint{false, {"/w/src/a.txt", "/w/src/b.txt"}}},
        {"letter case kept", {change("/W/Src/A.TXT")}, false, std::nullopt},
        {"nothing", {}, false, std::nullopt},
    };
    for (const Case &one : cases)
        EXPECT_EQ(BufferStore::hint(ProjectFileEvent::changes(one.changes), "/w/src/", one.folding),
                  one.expected)
            << one.what;
    EXPECT_EQ(BufferStore::hint(ProjectFileEvent::startFailed("out of watches"), "/w/src", false),
              std::nullopt);
}

TEST(BufferStoreWatchesTest, AHintChecksOnlyTheBuffersItNamesAfterTheDebounce) {
    // The hints are the test's alone: a watch's first look, once it is in place, checks every
    // buffer of its folder, and may come as late as after the files changed.
    Fixture f(false);
    BufferStore::Buffer a = f.open(f.write("src/a.txt", "a"));
    BufferStore::Buffer b = f.open(f.write("src/b.txt", "b"));
    ASSERT_TRUE(a && b);
    f.settle();
    const FileKey folder = *f.store().watchKey(*a);
    f.write("src/a.txt", "a2");
    f.write("src/b.txt", "b2");
    f.store().receive(
        BufferStore::FolderHint{false, {f.local->matchKey(a->resolvedLocation().path)}}, folder);
    f.settle();
    EXPECT_EQ(a->text(), "a") << "not before the debounce";
    f.sleeper.advance(BufferStore::watchDebounce);
    EXPECT_TRUE(f.until([&] { return a->text() == "a2"; }));
    f.settle();
    EXPECT_EQ(b->text(), "b") << "not named";

    f.store().receive(BufferStore::FolderHint{true, {}}, FileKey{std::nullopt, "/elsewhere"});
    f.sleeper.advance(BufferStore::watchDebounce);
    f.settle();
    EXPECT_EQ(b->text(), "b") << "another watch's hint";
    f.store().receive(BufferStore::FolderHint{true, {}}, folder);
    f.sleeper.advance(BufferStore::watchDebounce);
    EXPECT_TRUE(f.until([&] { return b->text() == "b2"; }));
}

TEST(BufferStoreWatchesTest, AMoveTakesTheWatchesToTheNewFolder) {
    Watching w;
    const Uuid one = Uuid::random(), two = Uuid::random();
    BufferStore::Buffer a = w.open(w.write("old/a.txt", "a"), one);
    BufferStore::Buffer b = w.open(w.write("old/b.txt", "b"), two);
    ASSERT_TRUE(a && b);
    const FileMove move = Fixture::run(offMain(w.background, [&] {
        return w.local->moveEntry((w.root / "old").string(), (w.root / "new").string());
    }));
    const auto refiled = w.store->move(move, move.from, move.to, *w.local);
    EXPECT_EQ(refiled.size(), 2u);
    EXPECT_EQ(w.store->watchKeys(), (std::vector<FileKey>{w.here(w.root / "new")}));
    EXPECT_TRUE(w.store->isHeldElsewhere(a, Uuid::random())) << "holders moved along";
    settle(w);
    w.write("new/b.txt", "b moved");
    EXPECT_TRUE(Fixture::until([&] { return b->text() == "b moved"; }));
    EXPECT_EQ(a->text(), "a");
}

// A write that lands before a watch is in place makes no event: when the file was just opened,
// or when a move was just noticed and its folder is watched anew. The watch's start looks at the
// files once it is in place, whatever the store looked at before.
TEST(BufferStoreWatchesTest, AWriteBeforeAWatchLandsIsSeenOnceItHas) {
    struct Case {
        const char *what;
        bool moving;
    };
    for (const Case &one : {Case{"a file just opened", false}, Case{"a folder just moved", true}}) {
        SCOPED_TRACE(one.what);
        Watching w;
        const std::filesystem::path watched = w.root / (one.moving ? "new" : "old");
        if (!one.moving)
            w.landed->holdBack(watched.string());
        BufferStore::Buffer buffer = w.open(w.write("old/b.txt", "b"));
        ASSERT_TRUE(buffer);
        if (one.moving) {
            settle(w);
            w.landed->holdBack(watched.string());
            const FileMove move = Fixture::run(offMain(w.background, [&] {
                return w.local->moveEntry((w.root / "old").string(), watched.string());
            }));
            ASSERT_EQ(w.store->move(move, move.from, move.to, *w.local).size(), 1u);
        }
        ASSERT_TRUE(Fixture::until([&] { return w.landed->isHoldingBack(); }))
            << "the watch never started";
        for (int round = 0; round < 5; ++round) {
            w.background.pool().waitForDone();
            EventLoop::drain();
        }
        ASSERT_EQ(buffer->text(), "b");

        std::ofstream(watched / "b.txt", std::ios::binary) << "b changed";
        w.landed->letGo();
        EXPECT_TRUE(Fixture::until([&] { return buffer->text() == "b changed"; }));
    }
}

// Another computer's files as the application reaches them: its file system runs its scripts
// (here with this computer's shell) and its watch channel tells its file watcher what changed,
// as a test says. Debounces wait for the test's word.
struct OverTheConnection {
    // The mirror's part the file system asks for: the watcher of project files.
    class WatchingMirror final : public core::testing::QuietMirror {
    public:
        explicit WatchingMirror(std::shared_ptr<core::RemoteFileWatcher> watcher)
            : watcher_(std::move(watcher)) {}
        std::shared_ptr<core::RemoteFileWatcher> fileWatcher() const override { return watcher_; }

    private:
        std::shared_ptr<core::RemoteFileWatcher> watcher_;
    };

    QTemporaryDir folder;
    std::filesystem::path root{
        core::FilePaths::key(core::FilePaths::resolved(folder.path().toStdString()))};
    Background background{2};
    ManualClock clock;
    ManualSleeper sleeper{clock};
    MachineID machine = *MachineID::fromRawValue("0123456789ab");
    std::shared_ptr<core::testing::LocalShellRunner> shell =
        std::make_shared<core::testing::LocalShellRunner>();
    std::shared_ptr<core::RemoteFileWatcher> watcher = std::make_shared<core::RemoteFileWatcher>();
    std::shared_ptr<core::RemoteProjectFileSystem> files = connected();
    std::unique_ptr<BufferStore> store = std::make_unique<BufferStore>(fileSystems());

    std::shared_ptr<core::RemoteProjectFileSystem> connected() {
        auto made = std::make_shared<core::RemoteProjectFileSystem>(
            machine, std::make_shared<WatchingMirror>(watcher), nullptr,
            core::RemoteProjectFileSystem::Tuning{}, [] { return core::MachineState::connected(); },
            nullptr);
        core::RemoteConnectReport report;
        report.system = {core::RemoteConnectReport::System::Kind::linux, {}};
        report.userland = core::RemoteConnectReport::Userland::gnu;
        report.stat = core::RemoteConnectReport::StatDialect::gnu;
        report.fileTools = core::RemoteFileTools{};
        report.fileTools->resolver = core::RemoteFileTools::Resolver::realpath;
        report.runtimeFolder = (root / "run").string();
        report.runtimeState.kind = core::RemoteConnectReport::RuntimeState::Kind::ready;
        std::filesystem::create_directories(root / "run");
        made->connected(shell, report, {});
        return made;
    }
    FileSystems fileSystems() {
        return fileSystemsWith(
            std::make_shared<core::LocalProjectFileSystem>(
                nullptr, nullptr, std::vector<std::filesystem::path>{}, root, true),
            files, background, sleeper);
    }
    ~OverTheConnection() {
        store.reset();
        for (int round = 0; round < 10; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    static bool isRead(const core::RemoteScript &script) {
        return script.text().find("cv_read ") != std::string::npos;
    }
    // The scripts that carried the file's bytes across.
    std::size_t reads() const {
        const auto scripts = shell->scripts();
        return static_cast<std::size_t>(std::count_if(scripts.begin(), scripts.end(), isRead));
    }
    // How many scripts ran up to the last read.
    std::size_t throughLastRead() const {
        const auto scripts = shell->scripts();
        const auto last = std::find_if(scripts.rbegin(), scripts.rend(), isRead);
        return static_cast<std::size_t>(scripts.rend() - last);
    }
    std::size_t scriptsRun() const { return shell->scripts().size(); }
    // Until the buffers' next look at their files has begun: more than `count` scripts ran. The
    // debounces let go meanwhile.
    bool looked(std::size_t count) {
        return Fixture::until([&] {
            sleeper.advance(BufferStore::watchDebounce);
            return scriptsRun() > count;
        });
    }
    // What the watch channel says when it reports the file: its first report once the file is
    // on the watch lists, or a change.
    void watchReports(const std::filesystem::path &file) {
        core::RemoteWatchUpdate update;
        update.watched = core::RemoteWatchedUpdate{};
        update.watched->changedFiles = {file.string()};
        watcher->receive(update);
    }
};

// The watch's first report of a file just opened says only what the open read: the bytes cross
// the connection once. A change it reports is read.
TEST(BufferStoreWatchesTest, AFileOfAnotherComputerIsReadOnceWhenOpenedAndAgainWhenItChanges) {
    OverTheConnection c;
    const std::filesystem::path file = c.root / "proj" / "big.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(200'000, 'x') << "\n";
    const auto opened = Fixture::run(
        c.store->open(FileLocation{c.machine, file.string()}, Uuid::random(), std::nullopt));
    ASSERT_TRUE(opened.buffer());
    const BufferStore::Buffer buffer = *opened.buffer();
    EXPECT_EQ(c.reads(), 1u);
    // Once the file's watch is in place its buffer looks at it.
    ASSERT_TRUE(c.looked(c.throughLastRead())) << "no look once the watch was in place";
    c.settle();
    EXPECT_EQ(c.reads(), 1u);

    const std::size_t before = c.scriptsRun();
    c.watchReports(file);
    ASSERT_TRUE(c.looked(before)) << "the report is not looked into";
    c.settle();
    EXPECT_EQ(c.reads(), 1u) << "the same bytes crossed the connection again";

    std::ofstream(file, std::ios::binary) << "changed\n";
    c.watchReports(file);
    EXPECT_TRUE(Fixture::until([&] {
        c.sleeper.advance(BufferStore::watchDebounce);
        return buffer->text() == "changed\n";
    }));
    EXPECT_EQ(c.reads(), 2u);
}

} // namespace
} // namespace corvane::ui::testing
