#include "CorvaneProviders/Support/ReadsAtOnce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvane::providers {
namespace {

TEST(ReadsAtOnce, OutcomesComeInTheOrderAskedWithEachFailureInItsPlace) {
    for (std::size_t count : {0u, 1u, 3u, 40u}) {
        auto outcomes = readsAtOnce::each(count, [](std::size_t i) {
            // Uneven reads, so that later ones end first.
            if (i % 2 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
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
