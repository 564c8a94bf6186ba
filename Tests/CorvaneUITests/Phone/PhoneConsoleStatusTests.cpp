/*
 * Checks the words and the restart policy for the agent behind the phone console. An exit status,
 * with the telling line from the agent's screen where there is one, is put into words; the retry
 * counter takes such a reason with a time and answers with a status and a delay, or with no delay
 * once it gives up. Times are passed in, so the policy is tested without a clock or any waiting.
 */
#include "CorvaneUI/Phone/PhoneConsoleStatus.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using std::chrono::seconds;

// Whole seconds after a default Date; the retry tests depend on the gaps between these times, not
// on the date itself.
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
    // The same text as in the line above but another kind of status: the name is given out by
    // kind, not by whether there is text.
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
    // No status, an unknown one and a dropped connection say nothing about how the process ended,
    // so they share the neutral wording.
    for (const auto &[exit, text] : cases)
        EXPECT_EQ(describeConsoleEnd(exit), text);
    EXPECT_EQ(describeConsoleEnd(ExitStatus::exited(1), "Unable to connect"),
              "Claude Code exited with status 1, saying \u201cUnable to connect\u201d");
}

// What an agent printed as it ended, as its screen shows it, read for the line that says why.
TEST(PhoneConsoleStatus, TheLastWordsAreTheFirstLineAfterTheAgentsBanner) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // Claude Code offline, out of the box: its welcome drawing, then why it stops.
        {"Welcome to Claude Code v2.1.358\n"
         "....................................\n"
         "     *            \u2588\u2588\u2588\u2593\u2591\n"
         ".......\u2588 \u2588   \u2588 \u2588.........\n"
         "\n"
         " Unable to connect to Anthropic services\n"
         "\n"
         " Failed to connect to api.anthropic.com: ENOTFOUND\n"
         "\n"
         " Check your internet connection and network settings.\n"
         "\n\n\n",
         "Unable to connect to Anthropic services"},
        // The same in a narrow terminal, where it draws nothing.
        {"Welcome to Claude Code v2.1.358\n\n\n Unable to connect to Anthropic services\n\n"
         " Claude Code might not be available in your country. Check supported countries\n"
         " at https://anthropic.com/supported-countries\n",
         "Unable to connect to Anthropic services"},
        {"Error:   bad    flag\n\n", "Error: bad flag"},
        {"\u2500\u2500\u2500\u2500\n\u276f\n\u2500\u2500\u2500\u2500\n", std::nullopt},
        {"", std::nullopt},
        {std::string(200, 'x'), std::string(159, 'x') + "\u2026"},
    };
    // The banner, its drawing and blank lines are skipped and the first line left wins, so later
    // detail is not reported. Runs of spaces shrink to one, a screen with just rules and a bare
    // prompt gives nothing, and 200 characters are cut to 159 plus the ellipsis, 160 in all.
    for (const auto &[screen, words] : cases)
        EXPECT_EQ(consoleLastWords(screen), words) << screen;
}

// The failures at 0, 100, 200 and 300 s all lie within the 600 s that count, so the delays climb
// through 5, 30 and 300 s and then stop.
TEST(PhoneConsoleRetries, RelaunchesAfterGrowingDelaysAndGivesUpAtTheFourthFailure) {
    PhoneConsoleRetries retries;
    EXPECT_EQ(retries.failed("Claude Code quit", at(0)).restartAfter, seconds(5));
    EXPECT_EQ(retries.failed("Claude Code quit", at(100)).restartAfter, seconds(30));
    const auto third = retries.failed("Claude Code quit", at(200));
    EXPECT_EQ(third.restartAfter, seconds(300));
    EXPECT_EQ(third.status, PhoneConsoleStatus::restarting("Claude Code quit."));
    EXPECT_EQ(third.status.words(), "Claude Code quit. Starting it again\u2026")
        << "the line names no time, however long the wait";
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
    // The failure at 200 s is 500 s old and stays. With the new one that makes two, hence the
    // second delay of 30 s and not a give-up.
    EXPECT_EQ(retries.failures(), (std::vector<Date>{at(200), at(700)}));

    retries.reset();
    EXPECT_TRUE(retries.failures().empty());
    EXPECT_EQ(retries.lastFailure(), std::nullopt);
    // Without the reset the failures at 200 and 700 s would still count, and this third one would
    // wait 300 s.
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
        // One counter shared by the five cases would give up at the fourth, and its status would
        // no longer be a restart.
        PhoneConsoleRetries retries;
        EXPECT_EQ(retries.failed(reason, at(0)).status, PhoneConsoleStatus::restarting(shown))
            << reason;
        // The raw reason is kept, outer spaces and newline included; trimming and the added full
        // stop belong to the status.
        EXPECT_EQ(retries.lastFailure(), reason);
    }
}

} // namespace
} // namespace corvane::ui
