/*
 * Brackets two readings taken through the WallClock interface between direct system_clock readings
 * and checks their order.
 */
#include "CorvaneCore/System/SystemWallClock.h"

#include <gtest/gtest.h>

using namespace corvane::core;

TEST(SystemWallClockTest, ReadsTheSystemClockAfreshOnEveryCall) {
    SystemWallClock clock;
    const corvane::WallClock &port = clock;
    auto before = std::chrono::system_clock::now();
    auto first = port.now();
    auto second = port.now();
    auto after = std::chrono::system_clock::now();
    // Equality passes, since neighbouring calls can land on the same clock tick.
    EXPECT_LE(before, first);
    EXPECT_LE(first, second);
    EXPECT_LE(second, after);
}
