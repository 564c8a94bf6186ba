/*
 * Checks how RemoteProjectFileSystem turns what a mirror offers into file events and process
 * folders. The tests put it over a small mirror that hands out a real watcher and a real process
 * snapshot, feed those two by hand, and read the results back through the file system. An update
 * has to be received, or a picture recorded, before there is anything to read. Time stands still
 * unless a test moves it.
 */
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"

#include "Support/ManualClock.h"
#include "Support/QuietMirror.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

template <typename T> Stream<T> finished() {
    auto [stream, continuation] = Stream<T>::make();
    continuation.finish();
    return std::move(stream);
}

// A mirror that has a project-file watcher and a process snapshot, and nothing else.
class WatchingMirror final : public testing::QuietMirror {
public:
    WatchingMirror(std::shared_ptr<RemoteFileWatcher> watcher,
                   std::shared_ptr<RemoteProcessSnapshot> snapshot)
        : watcher_(std::move(watcher)), snapshot_(std::move(snapshot)) {}

    std::shared_ptr<ProcessInspecting> processInspector() const override { return snapshot_; }
    std::shared_ptr<RemoteFileWatcher> fileWatcher() const override { return watcher_; }

private:
    std::shared_ptr<RemoteFileWatcher> watcher_;
    std::shared_ptr<RemoteProcessSnapshot> snapshot_;
};

class RemoteFileEventsTest : public ::testing::Test {
protected:
    // The mirror may be null, which stands for a machine without one. The state callback reports a
    // connected machine, so an empty answer in these tests does not come from a lost link.
    RemoteProjectFileSystem files(std::shared_ptr<MachineMirroring> mirror) {
        return RemoteProjectFileSystem(
            MachineID::fromIdentity("linux:x:uid:0"), std::move(mirror), nullptr, {},
            [] { return MachineState::connected(); }, nullptr);
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    // Members are built in the order they are declared: the lists take the clock and the watcher
    // takes the lists, so moving one of them up would pass on a member that is not built yet.
    std::shared_ptr<RemoteWatchLists> lists_ =
        std::make_shared<RemoteWatchLists>(RemoteWatchLists::Tuning{}, clock_, 1);
    std::shared_ptr<RemoteFileWatcher> watcher_ = std::make_shared<RemoteFileWatcher>(lists_);
    SteadyInstant now_ = std::chrono::steady_clock::time_point{} + 1000s;
    // The callback reads now_ when it is called, not when it is made, so a test ages a recorded
    // picture by moving now_ forward.
    std::shared_ptr<RemoteProcessSnapshot> snapshot_ =
        std::make_shared<RemoteProcessSnapshot>([this] { return now_; });
};

TEST_F(RemoteFileEventsTest, FoldersAndFilesAreWatchedThroughTheMachinesWatcher) {
    auto remote = files(std::make_shared<WatchingMirror>(watcher_, snapshot_));
    EXPECT_FALSE(remote.eventsUnder({}).next()) << "nothing asked, nothing watched";
    EXPECT_FALSE(remote.eventsForFiles({}).next());

    // The trailing slash is dropped on the way to the lists, so /p/ is watched as /p. Folders and
    // files are kept in separate lists.
    auto folder = remote.eventsUnder({"/p/"});
    auto file = remote.eventsForFiles({"/q/f"});
    EXPECT_EQ(lists_->folders(), (std::set<std::string>{"/p"}));
    EXPECT_EQ(lists_->files(), (std::set<std::string>{"/q/f"}));
    EXPECT_TRUE(watcher_->keepsFastTick()) << "the file views want to hear soon";

    // One update carries both changes, and the first event of each stream must start with the
    // change for its own path.
    RemoteWatchUpdate update;
    update.watched.emplace();
    update.watched->changedEntries = {"/p/a"};
    update.watched->changedFiles = {"/q/f"};
    watcher_->receive(update);
    const auto atFolder = folder.next();
    const auto atFile = file.next();
    ASSERT_TRUE(atFolder && atFile);
    EXPECT_EQ(std::get<ProjectFileEvent::Changes>(atFolder->value).changes.at(0).path, "/p/a");
    EXPECT_EQ(std::get<ProjectFileEvent::Changes>(atFile->value).changes.at(0).path, "/q/f");

    auto unwatched = files(nullptr);
    EXPECT_FALSE(unwatched.eventsUnder({"/p"}).next()) << "without a mirror the stream just ends";
    EXPECT_FALSE(unwatched.folderOfProcess(42));
}

TEST_F(RemoteFileEventsTest, AProcessFolderComesFromAFreshProcessPicture) {
    auto remote = files(std::make_shared<WatchingMirror>(watcher_, snapshot_));
    EXPECT_FALSE(remote.folderOfProcess(42)) << "no picture yet";
    RemoteWatchTables tables;
    tables.agents[42].pid = 42;
    tables.agents[42].workingDirectory = "/home/u/project";
    // Listed without a working directory, which must give no folder rather than an empty one.
    tables.agents[43].pid = 43;
    snapshot_->record(tables, now_, 2s);
    EXPECT_EQ(remote.folderOfProcess(42), "/home/u/project");
    EXPECT_FALSE(remote.folderOfProcess(43)) << "an agent whose folder was not read";
    EXPECT_FALSE(remote.folderOfProcess(44)) << "a process the tables do not list";
    // The tables still list 42 with its folder, so age alone withdraws the answer: 8s have passed
    // against the 2s interval given to record.
    now_ += 8s;
    EXPECT_FALSE(remote.folderOfProcess(42)) << "four intervals old: too old to answer";
}

} // namespace
} // namespace corvane::core
