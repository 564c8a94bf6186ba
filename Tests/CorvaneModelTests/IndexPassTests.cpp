/*
 * Checks a cache that lives for one indexing pass: value() runs the given function the first time
 * a key is asked for and returns the stored result afterwards. Passes share nothing, and entries
 * are bound to the type they were stored with. Concurrent callers of one key must end up with a
 * single computation.
 */
#include "model/IndexPass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corvane;

TEST(IndexPassTest, ComputesEachKeyOncePerPass) {
    IndexPass pass;
    IndexPass other;
    EXPECT_EQ(pass.count(), 0u);
    EXPECT_NE(pass.id(), other.id());

    int runs = 0;
    auto listing = [&] {
        ++runs;
        return std::vector<std::string>{"a.jsonl", "b.jsonl"};
    };
    auto first = pass.value("claude:transcripts", listing);
    // This function would return an empty list and raise runs, so both checks below fail if the
    // stored listing is not used.
    auto second = pass.value("claude:transcripts", [&] {
        ++runs;
        return std::vector<std::string>{};
    });
    EXPECT_EQ(second, first);
    EXPECT_EQ(runs, 1);

    other.value("claude:transcripts", listing);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(pass.count(), 1u);
}

TEST(IndexPassTest, AFailedComputationCachesNothing) {
    IndexPass pass;
    EXPECT_THROW(pass.value("codex:rollouts", []() -> int { throw std::runtime_error("gone"); }),
                 std::runtime_error);
    // A throw must leave no entry behind, or the retry below would not run its own function.
    EXPECT_EQ(pass.count(), 0u);
    EXPECT_EQ(pass.value("codex:rollouts", [] { return 3; }), 3);
    EXPECT_EQ(pass.count(), 1u);
}

TEST(IndexPassTest, AnEntryOfAnotherTypeIsComputedAgainAndReplaced) {
    IndexPass pass;
    pass.value("codex:threadIndex", [] { return 1; });
    EXPECT_EQ(pass.value("codex:threadIndex", [] { return std::string("index"); }), "index");
    EXPECT_EQ(pass.count(), 1u);
    // The text replaced the number, so asking for a number computes again.
    EXPECT_EQ(pass.value("codex:threadIndex", [] { return 2; }), 2);
}

TEST(IndexPassTest, ConcurrentCallersShareOneComputation) {
    IndexPass pass;
    std::atomic<int> runs = 0;
    std::vector<int> seen(8);
    {
        // The jthreads join when this block ends, so runs and seen are read only after the last
        // thread has finished. Each thread writes its own element of seen, which needs no lock.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back(
                [&, i] { seen[i] = pass.value("shared", [&] { return ++runs; }); });
        }
    }
    EXPECT_EQ(runs.load(), 1);
    for (int value : seen)
        EXPECT_EQ(value, 1);
}
