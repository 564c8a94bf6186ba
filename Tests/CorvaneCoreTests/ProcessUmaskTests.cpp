/*
 * Runs umaskFromStatus over short status texts, each paired with the octal mask or the nullopt it
 * must give; the tests read no real process.
 */
#include "CorvaneCore/System/ProcessUmask.h"

#include <gtest/gtest.h>

using namespace corvane::core;

TEST(ProcessUmaskTest, ReadsTheMaskLineOfAStatusText) {
    struct Case {
        std::string_view status;
        std::optional<mode_t> mask;
    };
    // 0999 has digits that octal lacks, and 01000 is one more than 0777.
    for (const Case &c : std::vector<Case>{
             {"Name:\tcorvane\nUmask:\t0022\nState:\tS (sleeping)\n", 022},
             {"Umask:\t0077", 077},
             {"Umask:\t0000\n", 0},
             // Older kernels write no such line; a garbled one is no mask either.
             {"Name:\tcorvane\nState:\tS (sleeping)\n", std::nullopt},
             {"Umask:\t\n", std::nullopt},
             {"Umask:\t0999\n", std::nullopt},
             {"Umask:\t01000\n", std::nullopt},
         })
        EXPECT_EQ(umaskFromStatus(c.status), c.mask) << c.status;
}
