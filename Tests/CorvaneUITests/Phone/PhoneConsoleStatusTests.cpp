#include "CorvaneUI/Phone/PhoneConsoleStatus.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using std::chrono::seconds;

Date at(int secondsIn) {
    return Date{} + seconds(secondsIn);
}

TEST(PhoneConsoleStatus, WordsKeepTheTypographicMarksAndOnlyRunningNamesTheCodeList) {
    EXPECT_EQ(PhoneConsoleStatus::notUp().words(),
              "Claude Code started, but Remote Control hasn\u2019t come up.");
    EXPECT_EQ(PhoneConsoleStatus::starting().words(), "Starting\u2026");
    EXPECT_EQ(PhoneConsoleStatus::restarting("Claude Code quit.").words(),
              "Claude Code quit. Starting it again\u2026");
    EXPECT_EQ(PhoneConsoleStatus::running("Corvane \u00b7 desk").words(),
              "In your Code list as Corvane \u00b7 desk.");
    EXPECT_EQ(PhoneConsoleStatus::gaveUp("No.").words(), "No.");
    EXPECT_EQ(PhoneConsoleStatus::running("desk").nameInCodeList(), "desk");
    EXPECT_EQ(PhoneConsoleStatus::restarting("desk").nameInCodeList(), std::nullopt);
    EXPECT_NE(PhoneConsoleStatus::gaveUp("a"), PhoneConsoleStatus::unavailable("a"));
}

TEST(PhoneConsoleStatus, DescribesHowTheConsoleEnded) {
    const std::pair<std::optional<ExitStatus>, std::string> cases[] = {
        {std::nullopt, "Claude Code ended"},
        {ExitStatus::unknown(), "Claude Code ended"},
        {ExitStatus::connectionDropped(), "Claude Code ended"},
        {ExitStatus::exited(0), "Claude Code quit"},
        {ExitStatus::exited(3), "Claude Code exited with status 3"},
        {ExitStatus::signalled(9), "Claude Code was stopped by signal 9"},
    };
    for (const auto &[exit, text] : cases)
        EXPECT_EQ(describeConsoleEnd(exit), text);
}

TEST(PhoneConsoleRetries, RelaunchesAfterGrowingDelaysAndGivesUpAtTheFourthFailure) {
    PhoneConsoleRetries retries;
    EXPECT_EQ(retries.failed("Claude Code quit", at(0)).restartAfter, seconds(5));
    EXPECT_EQ(retries.failed("Claude Code quit", at(100)).restartAfter, seconds(30));
    const auto third = retries.failed("Claude Code quit", at(200));
    EXPECT_EQ(third.restartAfter, seconds(300));
    EXPECT_EQ(third.status, PhoneConsoleStatus::restarting("Claude Code quit."));
    const auto fourth = retries.failed("Claude Code quit", at(300));
    EXPECT_EQ(fourth.restartAfter, std::nullopt);
    EXPECT_EQ(fourth.status,
              PhoneConsoleStatus::gaveUp("Stopped after three failed starts: Claude Code quit."));
    EXPECT_EQ(retries.lastFailure(), "Claude Code quit");
}

TEST(PhoneConsoleRetries, FailuresSixHundredSecondsOldNoLongerCount) {
    PhoneConsoleRetries retries;
    retries.failed("a", at(0));
    retries.failed("a", at(100));
    retries.failed("a", at(200));
    // At 700 s the failures at 0 s and exactly 600 s before (100 s) are dropped.
    EXPECT_EQ(retries.failed("a", at(700)).restartAfter, seconds(30));
    EXPECT_EQ(retries.failures(), (std::vector<Date>{at(200), at(700)}));

    retries.reset();
    EXPECT_TRUE(retries.failures().empty());
    EXPECT_EQ(retries.lastFailure(), std::nullopt);
    EXPECT_EQ(retries.failed("a", at(701)).restartAfter, seconds(5));
}

TEST(PhoneConsoleRetries, ReasonsBecomeSentencesInTheStatusButStayAsTheyCame) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Claude Code quit\n", "Claude Code quit."},
        {"Gone?", "Gone?"},
        {"Gone!", "Gone!"},
        {"Waiting\u2026", "Waiting\u2026"},
        {"Done.", "Done."},
    };
    for (const auto &[reason, shown] : cases) {
        PhoneConsoleRetries retries;
        EXPECT_EQ(retries.failed(reason, at(0)).status, PhoneConsoleStatus::restarting(shown))
            << reason;
        EXPECT_EQ(retries.lastFailure(), reason);
    }
}

} // namespace
} // namespace corvane::ui
