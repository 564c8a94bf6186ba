/*
 * These tests feed hand-built updates to a watcher through receive() and compare the batches its
 * subscribers' streams then hold. Subscribing puts folders and files into the shared watch lists,
 * and ending a stream takes its holds out again, so the tests check the lists alongside the
 * streams. Most run on a fixture whose lists are never connected. The last one connects the lists
 * to a scripted machine, because a folder counts as listed only after a written list has been read
 * back.
 */
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "DatabaseTestSupport.h"
#include "Support/ManualClock.h"
#include "WatchListsTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

const FileChangeFlags none{};
const FileChangeFlags rescan = FileChangeFlags::mustRescan;
const FileChangeFlags rootChanged = FileChangeFlags::rootChanged;

struct Seen {
    std::string path;
    FileChangeFlags flags;
    bool operator==(const Seen &) const = default;
};

// GoogleTest prints a Seen through this operator when a comparison fails, so a wrong flag shows up
// as a number after the path.
std::ostream &operator<<(std::ostream &out, const Seen &seen) {
    return out << seen.path << "/" << int(seen.flags.rawValue());
}

// The next delivery, which must already be there.
std::vector<Seen> nextBatch(Stream<ProjectFileEvent> &events) {
    const auto event = events.next();
    if (!event) {
        // ADD_FAILURE is used because FAIL returns without a value, which a function returning a
        // vector cannot do. The empty result then also fails the caller's comparison.
        ADD_FAILURE() << "the stream ended";
        return {};
    }
    std::vector<Seen> seen;
    // std::get throws if the event holds anything but Changes, so another kind of event fails the
    // test instead of passing as an empty batch.
    for (const ProjectFileChange &change :
         std::get<ProjectFileEvent::Changes>(event->value).changes) {
        seen.push_back({change.path, change.flags});
    }
    return seen;
}

RemoteWatchUpdate update(RemoteWatchedUpdate watched) {
    RemoteWatchUpdate made;
    made.watched = std::move(watched);
    return made;
}

RemoteWatchedUpdate entries(std::vector<std::string> changed,
                            std::vector<std::string> removed = {}) {
    RemoteWatchedUpdate watched;
    watched.changedEntries = std::move(changed);
    watched.removedEntries = std::move(removed);
    return watched;
}

// The leading :: reaches GoogleTest's own namespace whatever nested testing namespace is visible
// here.
class RemoteFileWatcherTest : public ::testing::Test {
protected:
    // Members are initialized in the order they are declared: the lists take the clock and the
    // watcher takes the lists, so this order must stay.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    // Lists that are never connected: nothing is written, the counts are what matters.
    std::shared_ptr<RemoteWatchLists> lists_ =
        std::make_shared<RemoteWatchLists>(RemoteWatchLists::Tuning{}, clock_, 1);
    std::shared_ptr<RemoteFileWatcher> watcher_ = std::make_shared<RemoteFileWatcher>(
        lists_, [] { return date::fromSecondsSince1970(1'700'000'000); });
};

TEST_F(RemoteFileWatcherTest, ASubscriptionWithNothingToWatchEndsAtOnce) {
    // Neither path is absolute, so nothing is left to watch: the stream ends, no folder is held,
    // and the fast tick is not kept either.
    auto events = watcher_->events({"relative/folder"}, {"also\trelative"}, true);
    EXPECT_FALSE(events.next());
    EXPECT_TRUE(lists_->folders().empty());
    EXPECT_FALSE(watcher_->keepsFastTick());
}

TEST_F(RemoteFileWatcherTest, EachSubscriberGetsOneBatchOfWhatItWatches) {
    // The folders are given out of order and one has a trailing slash. The lists hold "/p/a"
    // without the slash, and the rescans below come in sorted order, "/p/a" before "/p/b".
    auto first = watcher_->events({"/p/b", "/p/a/"}, {"/q/f"}, true);
    auto second = watcher_->events({"/p/a"}, {}, true);
    auto root = watcher_->events({"/"}, {}, false);
    // "/p/a" is held by two subscriptions but stands in the lists once.
    EXPECT_EQ(lists_->folders(), (std::set<std::string>{"/", "/p/a", "/p/b"}));
    EXPECT_EQ(lists_->files(), (std::set<std::string>{"/q/f"}));

    // A new channel: every subscriber rescans all it watches before any entry change.
    RemoteWatchedUpdate opening = entries({"/p/a/x"});
    opening.isFirstOfChannel = true;
    watcher_->receive(update(opening));
    EXPECT_EQ(nextBatch(first),
              (std::vector<Seen>{
                  {"/p/a", rescan}, {"/p/b", rescan}, {"/q/f", rescan}, {"/p/a/x", none}}));
    EXPECT_EQ(nextBatch(second), (std::vector<Seen>{{"/p/a", rescan}, {"/p/a/x", none}}));
    // "/p/a/x" does not reach the subscriber of "/", because an entry goes to those who watch its
    // direct parent folder, not one further up.
    EXPECT_EQ(nextBatch(root), (std::vector<Seen>{{"/", rescan}}));

    // A watched file's change reaches only who named it; an entry right under "/" reaches the
    // subscriber of "/"; removals come after changes.
    RemoteWatchedUpdate later = entries({"/top", "/p/b/y"}, {"/p/a/x"});
    // Nobody named "/q/other", so it appears in no batch below. "/q/f" comes last for the first
    // subscriber, after the changed and the removed entries.
    later.changedFiles = {"/q/f", "/q/other"};
    watcher_->receive(update(later));
    EXPECT_EQ(nextBatch(first),
              (std::vector<Seen>{{"/p/b/y", none}, {"/p/a/x", none}, {"/q/f", none}}));
    EXPECT_EQ(nextBatch(second), (std::vector<Seen>{{"/p/a/x", none}}));
    EXPECT_EQ(nextBatch(root), (std::vector<Seen>{{"/top", none}}));

    // Ending one subscription gives back its holds only.
    { auto ending = std::move(second); }
    // The moved-to stream dies at the closing brace above, which ends the subscription. "/p/a"
    // stays because the first subscriber still holds it; it goes once that one ends too.
    EXPECT_EQ(lists_->folders(), (std::set<std::string>{"/", "/p/a", "/p/b"}));
    { auto ending = std::move(first); }
    EXPECT_EQ(lists_->folders(), (std::set<std::string>{"/"}));
    EXPECT_TRUE(lists_->files().empty());
    // "/p/a/z" has no subscriber left, so the batch for "/" holds "/w" alone.
    watcher_->receive(update(entries({"/p/a/z", "/w"})));
    EXPECT_EQ(nextBatch(root), (std::vector<Seen>{{"/w", none}}));
}

TEST_F(RemoteFileWatcherTest, FoldersRescanOnBaselinesAndSayWhenTheyGoMissing) {
    auto events = watcher_->events({"/p", "/m"}, {}, true);

    RemoteWatchedUpdate both = entries({"/p/x", "/p/y"});
    // "/p" is named both by a baseline and as unframed. Both ask for a rescan, and the batch still
    // carries "/p" once, ahead of its entries.
    both.baselines = {{"/p", 2}};
    both.missing = {"/m"};
    both.unframed = {"/p"};
    watcher_->receive(update(both));
    EXPECT_EQ(
        nextBatch(events),
        (std::vector<Seen>{{"/p", rescan}, {"/m", rootChanged}, {"/p/x", none}, {"/p/y", none}}))
        << "one path once, at its first place, with every flag it got";

    RemoteWatchedUpdate again = entries({"/p/x"});
    again.missing = {"/m"};
    watcher_->receive(update(again));
    EXPECT_EQ(nextBatch(events), (std::vector<Seen>{{"/p/x", none}}))
        << "a folder still missing is not reported again";

    // The trailing slash is ignored here too. No count ever came for "/m", so its entry count is
    // empty rather than zero.
    EXPECT_EQ(watcher_->status("/m/"),
              (RemoteFileWatcher::FolderStatus{std::nullopt, 1, true, false}));
    const auto listed = watcher_->status("/p");
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->entryCount, 2);
    EXPECT_FALSE(listed->isListed)
        << "the lists were never written, so the machine never read them";
    EXPECT_FALSE(watcher_->status("/unknown"));
}

TEST_F(RemoteFileWatcherTest, BigFoldersMoveToTheSlowPaceAndBack) {
    auto events = watcher_->events({"/big"}, {}, true);
    struct Step {
        const char *what;
        bool baseline;
        std::int64_t count;
        bool slow;
    };
    // The steps build on each other, so their order matters. A plain count has two bounds: 5001
    // makes the folder slow, 4600 leaves it slow, 4499 makes it fast, and exactly 5000 is not yet
    // over the bound. A baseline ignores the earlier pace, so 4600 makes a slow folder fast where
    // a plain count of 4600 would have kept it slow.
    const std::vector<Step> steps{
        {"a baseline over 5000", true, 5001, true},
        {"a count between the two bounds", false, 4600, true},
        {"a count under 4500", false, 4499, false},
        {"a count of exactly 5000", false, 5000, false},
        {"a count over 5000", false, 5001, true},
        {"a baseline under 5000 compares with the big bound alone", true, 4600, false},
    };
    for (const Step &step : steps) {
        // The conditional below picks one of the two maps itself, not a copy, so the count lands
        // in the update that is sent.
        RemoteWatchedUpdate watched;
        (step.baseline ? watched.baselines : watched.counts)["/big"] = step.count;
        watcher_->receive(update(watched));
        EXPECT_EQ(lists_->isSlow("/big"), step.slow) << step.what;
        EXPECT_EQ(watcher_->status("/big")->listedEvery, step.slow ? 5 : 1) << step.what;
        EXPECT_EQ(watcher_->status("/big")->entryCount, step.count) << step.what;
    }
    // 9000 is over the bound, yet a count for a folder nobody watches must create neither a pace
    // nor a status.
    RemoteWatchedUpdate unknown;
    unknown.counts = {{"/not/watched", 9000}};
    watcher_->receive(update(unknown));
    EXPECT_FALSE(lists_->isSlow("/not/watched"));
    EXPECT_FALSE(watcher_->status("/not/watched"));
}

TEST_F(RemoteFileWatcherTest, OnlyFileViewSubscriptionsHoldTheFastTick) {
    int calls = 0;
    watcher_->setWatchingChanged([&] { ++calls; });
    // A git subscription neither holds the fast tick nor calls the callback.
    auto git = watcher_->gitEvents({"/repo/.git"}, {});
    EXPECT_FALSE(watcher_->keepsFastTick());
    EXPECT_EQ(calls, 0);
    // The optionals let the test end each subscription at a chosen point with reset().
    std::optional<Stream<ProjectFileEvent>> panel = watcher_->events({"/repo"}, {}, true);
    std::optional<Stream<ProjectFileEvent>> editor = watcher_->events({}, {"/repo/f"}, true);
    EXPECT_TRUE(watcher_->keepsFastTick());
    // The callback reports a change of the answer, not of the number of subscribers: two
    // subscriptions give one call, and ending both gives one more.
    EXPECT_EQ(calls, 1);
    panel.reset();
    EXPECT_TRUE(watcher_->keepsFastTick());
    editor.reset();
    EXPECT_FALSE(watcher_->keepsFastTick());
    EXPECT_EQ(calls, 2);

    // keepsFastTick() tells what the subscribers want, isAtFastTick() what the channel does. The
    // second turns true here although no file view is left.
    EXPECT_FALSE(watcher_->isAtFastTick());
    watcher_->setChannelTicksFast(true);
    EXPECT_TRUE(watcher_->isAtFastTick());
}

TEST(RemoteFileWatcherListing, AFolderCountsAsListedOnceTheMachineReadAListHoldingIt) {
    testing::TemporaryFolder folder;
    auto clock = std::make_shared<testing::InstantClock>();
    auto machine = std::make_shared<testing::ScriptMachine>(folder.path() / "work", clock);
    // 70 is the generation of the first list written, and it becomes the first line of the "dirs"
    // file checked below.
    auto lists = std::make_shared<RemoteWatchLists>(RemoteWatchLists::Tuning{}, clock, 70);
    auto watcher = std::make_shared<RemoteFileWatcher>(lists);
    // The run folder and the subscription both come before connected(), so that the lists have a
    // place to write and "/p" is in what they gather.
    std::filesystem::create_directories(folder.path() / "run");
    auto events = watcher->events({"/p"}, {}, true);
    watcher->connected(machine, (folder.path() / "run").string());
    // The lists' loop gathers, writes, notes the write and gathers again.
    clock->waitForSleeps(2);
    ASSERT_EQ(testing::fileText(folder.path() / "run" / "dirs"), "70\n1 /p\n");

    RemoteWatchedUpdate baseline;
    baseline.baselines = {{"/p", 3}};
    // A baseline for "/p" is not enough: generation 69 is older than the 70 that first held the
    // folder.
    baseline.dirsGeneration = 69;
    watcher->receive(update(baseline));
    EXPECT_FALSE(watcher->status("/p/")->isListed) << "the channel read an older list";
    RemoteWatchedUpdate caughtUp;
    // This update carries nothing but the generation. Reaching 70 is what marks the folder as
    // listed, with no second baseline needed.
    caughtUp.dirsGeneration = 70;
    watcher->receive(update(caughtUp));
    EXPECT_TRUE(watcher->status("/p/")->isListed);
}

} // namespace
} // namespace corvane::core
