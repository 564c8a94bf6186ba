#include "CorvaneProviders/Support/ReadsAtOnce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace corvane::providers {
namespace {

TEST(ReadsAtOnce, OutcomesComeInTheOrderAskedWithEachFailureInItsPlace) {
    // With two readers or more, the first read ends only once a later one has: the outcomes
    // come in the order asked, not the order the reads ended in.
    const bool sideBySide = readsAtOnce::readersAtOnce() >= 2;
    for (std::size_t count : {0u, 1u, 3u, 40u}) {
        std::mutex mutex;
        std::condition_variable ended;
        bool laterEnded = false;
        auto outcomes = readsAtOnce::each(count, [&](std::size_t i) {
            if (i == 0 && sideBySide && count > 1) {
                std::unique_lock lock(mutex);
                ended.wait_for(lock, std::chrono::seconds(20), [&] { return laterEnded; });
            } else if (i > 0) {
                std::lock_guard lock(mutex);
                laterEnded = true;
                ended.notify_all();
            }
            if (i % 7 == 3)
                throw std::runtime_error("unreadable " + std::to_string(i));
            return std::to_string(i * i);
        });
        ASSERT_EQ(outcomes.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 7 == 3) {
                EXPECT_FALSE(outcomes[i].value) << i;
                try {
                    std::rethrow_exception(outcomes[i].failure);
                } catch (const std::runtime_error &error) {
                    EXPECT_EQ(std::string(error.what()), "unreadable " + std::to_string(i));
                }
            } else {
                EXPECT_FALSE(outcomes[i].failure) << i;
                EXPECT_EQ(outcomes[i].value, std::to_string(i * i)) << i;
            }
        }
    }
}

TEST(ReadsAtOnce, ReadsRunSideBySideWhereTheMachineHasTheCores) {
    if (readsAtOnce::readersAtOnce() < 2)
        GTEST_SKIP() << "one reader on this machine";
    // The first two reads wait for each other: they end only if they run at once.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    auto outcomes = readsAtOnce::each(2, [&](std::size_t) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == 2; });
    });
    EXPECT_TRUE(*outcomes[0].value);
    EXPECT_TRUE(*outcomes[1].value);
}

} // namespace
} // namespace corvane::providers
