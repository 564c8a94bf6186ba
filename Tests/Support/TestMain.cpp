#include "Support/LeftProcessesCheck.h"

#include <gtest/gtest.h>

// The test programs' entry: GoogleTest's own, and what every test left running ended after it.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new corvane::testing::LeftProcessesCheck);
    return RUN_ALL_TESTS();
}
