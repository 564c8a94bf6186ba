/*
 * Checks the pace that measures output, and how commands and their results compare. An OutputPace
 * adds up the bytes and the time span of the reads made before any rate was set, its unpaced head,
 * and the first rate ends that measuring for good. A Command holds its paces through shared
 * pointers, so equality follows the pointer and not the values behind it. The times are computed
 * from one instant, so no test has to sleep.
 */
#include "model/Command.h"
#include "model/OutputPace.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

TEST(OutputPaceTest, StartsFromItsRateAndAllowance) {
    // A negative allowance is raised to 0.
    OutputPace unpaced(std::nullopt, -5);
    EXPECT_EQ(unpaced.allowance(), 0);
    EXPECT_FALSE(unpaced.hasPaced());
    EXPECT_FALSE(unpaced.rate());
    EXPECT_FALSE(unpaced.unpacedHead());

    // A rate given at construction counts as paced from the start, so the bytes noted below make
    // no head.
    OutputPace paced(1000.0, 0);
    EXPECT_TRUE(paced.hasPaced());
    EXPECT_EQ(paced.rate(), 1000.0);
    paced.noteUnpaced(100, ContinuousClock::now());
    EXPECT_FALSE(paced.unpacedHead());
}

TEST(OutputPaceTest, MeasuresOnlyTheHeadBeforeAnyRate) {
    OutputPace pace(std::nullopt, 2000);
    auto t = ContinuousClock::now();
    pace.noteUnpaced(100, t);
    pace.noteUnpaced(50, t + 2s);
    // 100 + 50 bytes, over the 2 seconds from the first report to the last.
    EXPECT_EQ(pace.unpacedHead(), (OutputPace::UnpacedHead{150, 2.0}));

    pace.setRate(500.0);
    EXPECT_TRUE(pace.hasPaced());
    pace.noteUnpaced(1000, t + 5s);
    EXPECT_EQ(pace.unpacedHead(), (OutputPace::UnpacedHead{150, 2.0}));

    // Clearing the rate does not start the measuring again: hasPaced stays true and the next 1000
    // bytes are left out.
    pace.setRate(std::nullopt);
    EXPECT_FALSE(pace.rate());
    EXPECT_TRUE(pace.hasPaced());
    pace.noteUnpaced(1000, t + 6s);
    EXPECT_EQ(pace.unpacedHead(), (OutputPace::UnpacedHead{150, 2.0}));
}

TEST(OutputPaceTest, NeedsSomeBytesForAHead) {
    auto t = ContinuousClock::now();
    OutputPace one(std::nullopt, 0);
    one.noteUnpaced(10, t);
    // A single report has bytes but no span, so its time is 0.
    EXPECT_EQ(one.unpacedHead(), (OutputPace::UnpacedHead{10, 0.0}));

    OutputPace empty(std::nullopt, 0);
    empty.noteUnpaced(0, t);
    EXPECT_FALSE(empty.unpacedHead());
    // The first instant is kept although no bytes came with it.
    empty.noteUnpaced(8, t + 500ms);
    EXPECT_EQ(empty.unpacedHead(), (OutputPace::UnpacedHead{8, 0.5}));
}

TEST(OutputPaceTest, AccumulatesReportsFromConcurrentRuns) {
    OutputPace pace(std::nullopt, 0);
    auto t = ContinuousClock::now();
    {
        // The jthreads join when the vector is destroyed at the end of this block, so the total
        // below is read after the last report: 4 runs * 1000 reads * 3 bytes = 12000.
        std::vector<std::jthread> runs;
        for (int run = 0; run < 4; ++run) {
            runs.emplace_back([&] {
                for (int read = 0; read < 1000; ++read)
                    pace.noteUnpaced(3, t);
            });
        }
    }
    EXPECT_EQ(pace.unpacedHead(), (OutputPace::UnpacedHead{12000, 0.0}));
}

TEST(CommandTest, ComparesPacesByIdentity) {
    Command command{.executable = "/usr/bin/git",
                    .arguments = {"status", "--porcelain"},
                    .workingDirectory = "/tmp",
                    .environment = {{"LC_ALL", "C"}},
                    .timeout = 10s,
                    .outputLimit = Command::defaultOutputLimit,
                    .inheritsEnvironment = true,
                    .standardInput = std::nullopt,
                    .outputPace = std::make_shared<OutputPace>(1000.0, 0),
                    .inputPace = nullptr};
    Command copy = command;
    EXPECT_EQ(copy, command);
    EXPECT_EQ(std::hash<Command>{}(copy), std::hash<Command>{}(command));
    EXPECT_EQ(copy.outputPace.get(), command.outputPace.get());

    Command otherPace = command;
    // The same rate and allowance in a new object: a different pace, so a different command.
    otherPace.outputPace = std::make_shared<OutputPace>(1000.0, 0);
    EXPECT_NE(otherPace, command);

    Command withInput = command;
    // Empty input is not the same as no input.
    withInput.standardInput = Bytes{};
    EXPECT_NE(withInput, command);
    EXPECT_EQ(Command::defaultOutputLimit, 16777216);
}

TEST(CommandResultTest, DecodesOutputReplacingIllFormedBytes) {
    // 0xFF can't occur in UTF-8, so it becomes U+FFFD (EF BF BD) between the "f" and the "o".
    CommandResult result{.exitCode = 0,
                         .standardOutput = {0x66, 0xFF, 0x6F},
                         .standardError = {'e', 'r', 'r', '\n'},
                         .isTruncated = false,
                         .cpuTime = std::nullopt,
                         .outputSpan = std::nullopt};
    EXPECT_EQ(result.outputText(), "f\xEF\xBF\xBDo");
    EXPECT_EQ(result.errorText(), "err\n");

    CommandResult timed = result;
    // A measured time of zero differs from no measurement, in equality and in the hash.
    timed.cpuTime = 0ns;
    EXPECT_NE(timed, result);
    EXPECT_EQ(timed, timed);
    EXPECT_NE(std::hash<CommandResult>{}(timed), std::hash<CommandResult>{}(result));
}
