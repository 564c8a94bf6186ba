/*
 * Tests how ListingQueue gathers folder asks from several threads into batches, passes them to a
 * sender and hands the results back to the askers. The asks block in queue.list on threads of
 * their own, while a ManualClock holds the gather pause until the test moves it. A test therefore
 * waits until its asks are queued and the drain sleeps, advances the clock, and collects the
 * answers. It looks at the sender's batches last, when no thread is adding to them any more.
 */
#include "CorvaneCore/Remote/Files/ListingQueue.h"
#include "Support/ManualClock.h"
#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

// A listing that tells which ask it answers.
FolderListing listingOf(const ListingAsk &ask) {
    return FolderListing({}, 0, true, true, ask.folder + (ask.showingHidden ? " hidden" : ""));
}

// What the asker got: the listing's tag, or the error's text.
std::string outcome(std::future<FolderListing> &answer) {
    // get() rethrows here what queue.list threw on its own thread, and it empties the future, so
    // this can be called once for each answer.
    try {
        return *answer.get().notice;
    } catch (const ProjectFileError &error) {
        return "error: " + error.text().value_or("");
    }
}

// Remembers every batch; answers each ask with its listing unless told otherwise, and can hold
// a batch back until released.
struct Sender {
    ListingQueue::Sender function() {
        // The function keeps a pointer to this Sender, which must outlive the calls made through
        // it.
        return [this](const std::vector<ListingAsk> &asks) {
            std::unique_lock guard(lock);
            batches.push_back(asks);
            // The batch is announced before the wait below, so waitForBatches returns while the
            // batch is still held back. The wait gives up the lock, which lets release get in.
            changed.notify_all();
            changed.wait(guard, [this] { return !held; });
            std::map<ListingAsk, ListingQueue::Result> results;
            for (const auto &ask : asks) {
                // No entry at all, not an error: the queue itself has to tell the asker that
                // nothing came back.
                if (ask.folder.starts_with("/lost"))
                    continue;
                if (ask.folder.starts_with("/denied"))
                    results.insert_or_assign(
                        ask, std::make_exception_ptr(ProjectFileError::denied("no entry")));
                else
                    results.insert_or_assign(ask, listingOf(ask));
            }
            return results;
        };
    }
    void waitForBatches(std::size_t count) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return batches.size() >= count; });
    }
    void release() {
        // held changes under the lock, so a sender about to wait can't miss the notification.
        std::lock_guard guard(lock);
        held = false;
        changed.notify_all();
    }

    // Guards batches and held while senders run.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<ListingAsk>> batches;
    bool held = false;
};

struct QueueTest : ::testing::Test {
    std::future<FolderListing> ask(std::string folder, bool hidden = false) {
        // list blocks until the answer is there, so each ask needs a thread at once; a deferred
        // one would start at get(). Such a future also waits for its thread when destroyed, so the
        // clock must move before the answers go out of scope.
        return std::async(std::launch::async, [this, folder, hidden] {
            return queue.list(ListingAsk{folder, hidden}, sender.function());
        });
    }
    void waitForWaiting(std::size_t count) {
        // The asks come from threads of their own; the drain sleeps until the clock moves.
        while (queue.waiting() < count)
            std::this_thread::yield();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Sender sender;
    // Declared last because it is built from the clock, and so that it is destroyed before the
    // clock and the sender.
    ListingQueue queue{30ms, 32, clock};
};

} // namespace

TEST_F(QueueTest, FortyFoldersLeaveAsABatchOfThirtyTwoThenOneOfEight) {
    std::vector<std::future<FolderListing>> answers;
    for (int index = 0; index < 40; ++index)
        answers.push_back(ask("/f" + std::to_string(index)));
    waitForWaiting(40);
    // The pause has to begin before the clock moves; one begun afterwards would wait for a time
    // the test never reaches.
    clock->waitForSleepers(1);
    clock->advance(30ms);

    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(outcome(answers[index]), "/f" + std::to_string(index));
    ASSERT_EQ(sender.batches.size(), 2U);
    EXPECT_EQ(sender.batches[0].size(), 32U);
    EXPECT_EQ(sender.batches[1].size(), 8U);
    // The gather pause is paid once per drain, not per batch.
    EXPECT_EQ(clock->sleepsStarted(), 1U);
}

TEST_F(QueueTest, EqualAsksShareOneSlotAndEveryAskerGetsItsOwnResult) {
    std::vector<std::pair<std::string, std::future<FolderListing>>> answers;
    const std::vector<std::pair<std::string, bool>> asks{
        {"/a", false},    {"/a", false},      {"/a", true}, {"/lost", false},
        {"/lost", false}, {"/denied", false}, {"/b", false}};
    for (const auto &[folder, hidden] : asks) {
        // waiting() has to count askers, not slots: after the second equal "/a" it must reach 2
        // for the loop to go on.
        answers.emplace_back(folder, ask(folder, hidden));
        // Arrival order decides the batch's order.
        waitForWaiting(answers.size());
    }
    clock->waitForSleepers(1);
    clock->advance(30ms);

    const std::vector<std::string> expected{"/a",
                                            "/a",
                                            "/a hidden",
                                            "error: the folder's listing did not come back",
                                            "error: the folder's listing did not come back",
                                            "error: no entry",
                                            "/b"};
    for (std::size_t index = 0; index < answers.size(); ++index)
        EXPECT_EQ(outcome(answers[index].second), expected[index]) << index;
    ASSERT_EQ(sender.batches.size(), 1U);
    // Seven asks leave five slots, in order of first arrival. "/a" with hidden entries is an ask
    // of its own, and both "/lost" askers share one slot and one error.
    EXPECT_EQ(
        sender.batches[0],
        (std::vector<ListingAsk>{
            {"/a", false}, {"/a", true}, {"/lost", false}, {"/denied", false}, {"/b", false}}));
}

TEST_F(QueueTest, AnAskThatArrivesWhileABatchIsOutLeavesRightAfterItWithoutAPause) {
    // Set before the first ask, while no other thread reads it.
    sender.held = true;
    auto first = ask("/first");
    clock->waitForSleepers(1);
    waitForWaiting(1);
    clock->advance(30ms);
    sender.waitForBatches(1);

    // The first batch is out and held, so these two queue up behind it. Waiting for one before
    // asking the next fixes their order in the second batch.
    auto second = ask("/second");
    waitForWaiting(1);
    auto third = ask("/third");
    waitForWaiting(2);
    sender.release();

    EXPECT_EQ(outcome(first), "/first");
    EXPECT_EQ(outcome(second), "/second");
    EXPECT_EQ(outcome(third), "/third");
    ASSERT_EQ(sender.batches.size(), 2U);
    EXPECT_EQ(sender.batches[1], (std::vector<ListingAsk>{{"/second", false}, {"/third", false}}));
    EXPECT_EQ(clock->sleepsStarted(), 1U);
}

TEST(ListingQueue, ASenderThatThrowsFailsItsWholeBatch) {
    // Without a pause, a batch size or a clock the ask must still reach the sender, whose error is
    // the one expected below.
    ListingQueue queue(0ns, 0, nullptr);
    const ListingQueue::Sender failing =
        [](const std::vector<ListingAsk> &) -> std::map<ListingAsk, ListingQueue::Result> {
        throw ProjectFileError::failed("broken");
    };
    try {
        queue.list({"/x", false}, failing);
        ADD_FAILURE() << "no failure";
    } catch (const ProjectFileError &error) {
        EXPECT_EQ(error.text(), "broken");
    }
}
