/*
 * Pins the wording and choices that the settings window and the agent marks show. The functions
 * under test take the state they describe as arguments, including the current time and the home
 * folder, so no window, settings store or real installation is needed. Many expectations are whole
 * sentences, which means a change of wording must be made here as well. Where several rules
 * compete for one line of text, a table of cases fixes which of them wins.
 */
#include "CorvaneUI/Settings/SettingsPresentation.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane::ui {
namespace {

// Reduces the tabs to their labels so that one comparison covers wording, order and number
// together.
std::vector<std::string> labels(const std::vector<SettingsPresentation::Tab> &tabs) {
    std::vector<std::string> out;
    for (const auto &tab : tabs)
        out.push_back(tab.label);
    return out;
}

// The flag inserts one tab and leaves the others in their order. The new tab lands at index 2,
// which the symbol check relies on.
TEST(SettingsPresentation, RemoteComputersTabComesBetweenAgentsAndClaudeAppOnceMachinesExist) {
    EXPECT_EQ(labels(SettingsPresentation::tabs(false)),
              (std::vector<std::string>{"General", "Agents", "Claude App", "Themes"}));
    const auto full = SettingsPresentation::tabs(true);
    EXPECT_EQ(labels(full), (std::vector<std::string>{"General", "Agents", "Remote Computers",
                                                      "Claude App", "Themes"}));
    EXPECT_EQ(full[2].symbol, "server.rack");
}

// The first number fills the working-day span and the second the span for folders one came back
// to: 7 and 14 give "last 7 working days" and "the last 14".
TEST(SettingsPresentation, FoldExplanationReadsTheRuleAndTheSwitcherKey) {
    const std::string text = SettingsPresentation::foldExplanation(7, 14);
    EXPECT_EQ(text, "Recent Folders shows what had a prompt in your last 7 working days, what you "
                    "came back to in the last 14, and anything running or pinned. The rest is "
                    "under Earlier in each folder and project, and folders with nothing recent "
                    "are under Earlier Folders. Turned off, the list is All Folders and folds "
                    "nothing. Ctrl+Shift+K finds everything either way.");
    // Other numbers prove that the text uses its arguments; one fixed sentence would satisfy the
    // check above.
    EXPECT_NE(SettingsPresentation::foldExplanation(5, 9).find("last 5 working days"),
              std::string::npos);
}

// Rules are tried in order. A downloaded version with installing on wins even when checks are off;
// next, checks being off decides; then installing on; and what remains is the sentence about
// asking first.
TEST(SettingsPresentation, UpdateExplanationTakesTheFirstRuleThatHolds) {
    const std::string q = "An update quits Corvane as you would, and asks first if that would "
                          "end a session or lose unsaved changes.";
    struct Case {
        bool checks, installs;
        std::optional<std::string> waiting;
        std::string sentence;
    };
    // A waiting version counts only together with installs. {false, false, "2.1"} therefore falls
    // through to the rule for checks being off, and {true, false, "2.1"} to the last rule, neither
    // naming the version.
    const std::vector<Case> cases{
        {false, true, "2.1",
         "Corvane 2.1 is downloaded, and installs the next time you quit. " + q},
        {true, true, "2.1", "Corvane 2.1 is downloaded, and installs the next time you quit. " + q},
        {false, false, "2.1", "Corvane looks for an update only when you click Check Now. " + q},
        {false, true, std::nullopt,
         "Corvane looks for an update only when you click Check Now. " + q},
        {true, true, std::nullopt, "An update installs when you quit Corvane. " + q},
        {true, false, "2.1", "Corvane asks before downloading an update it finds. " + q},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsPresentation::updateExplanation(c.checks, c.installs, c.waiting),
                  c.sentence);
}

TEST(SettingsPresentation, LastCheckedIsAbsentBeforeTheFirstCheck) {
    // Read once and passed in, so the check time and the present are exactly three hours apart
    // however slowly the test runs.
    const Date now = std::chrono::system_clock::now();
    EXPECT_EQ(SettingsPresentation::lastChecked(std::nullopt, now), std::nullopt);
    const auto text = SettingsPresentation::lastChecked(now - std::chrono::hours(3), now);
    ASSERT_TRUE(text);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test. The rest of the text is left open.
    EXPECT_EQ(text->rfind("Last checked ", 0), 0u);
}

TEST(SettingsPresentation, InUseLineFollowsTheProbe) {
    using Kind = SettingsPresentation::InUse::Kind;
    const ProviderCapabilities none{};
    struct Case {
        std::optional<ProviderAvailability> availability;
        SettingsPresentation::InUse expected;
    };
    // No availability means the probe has not answered yet, which differs from notInstalled. A
    // path under the given home folder is shortened to ~, one outside it stays whole, and a
    // missing version takes its separator with it. The reason for an unusable installation is
    // shown word for word.
    const std::vector<Case> cases{
        {std::nullopt, {Kind::checking, "Checking…"}},
        {ProviderAvailability::installed("/home/ann/.local/bin/claude", "2.0.1", none),
         {Kind::installed, "~/.local/bin/claude · 2.0.1"}},
        {ProviderAvailability::installed("/usr/bin/codex", std::nullopt, none),
         {Kind::installed, "/usr/bin/codex"}},
        {ProviderAvailability::unusable("It needs Node 18."), {Kind::warning, "It needs Node 18."}},
        {ProviderAvailability::notInstalled(), {Kind::warning, "Not found"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsPresentation::inUse(c.availability, "/home/ann"), c.expected);
}

TEST(SettingsPresentation, ArgumentsNoteWarnsWhileTheLineIsUnfinished) {
    EXPECT_FALSE(SettingsPresentation::argumentsNote("--model \"claude opus\" --verbose").warns);
    EXPECT_FALSE(SettingsPresentation::argumentsNote("").warns);
    // Three ways to leave a line open: a single quote, a double quote, and a trailing backslash
    // with nothing after it to escape. The last literal ends in one backslash, written as two in
    // C++. Balanced quotes and an empty line do not warn.
    for (const char *unfinished : {"--model 'opus", "--model \"opus", "--flag \\"})
        EXPECT_TRUE(SettingsPresentation::argumentsNote(unfinished).warns) << unfinished;
    EXPECT_EQ(SettingsPresentation::argumentsPlaceholder(ProviderID::claudeCode), "--model opus");
    EXPECT_EQ(SettingsPresentation::argumentsPlaceholder(ProviderID::codex), "--search");
    EXPECT_EQ(SettingsPresentation::startFrom(std::nullopt, "/home/ann"), "The login shell’s PATH");
    EXPECT_EQ(SettingsPresentation::startFrom("/home/ann/bin/claude", "/home/ann"), "~/bin/claude");
}

TEST(UsageSharingPresentation, NotesFollowChecksSharingAndTheFirstCheck) {
    EXPECT_EQ(UsageSharingPresentation::everyCheckNote(true, true),
              "About once a day, and whenever you choose Check Now or Check for Updates…. First "
              "check is sent until a check succeeds, and never after. The site keeps no IP "
              "address, and nothing that tells your computer from another.");
    EXPECT_EQ(UsageSharingPresentation::everyCheckNote(false, false),
              "Only when you choose Check Now or Check for Updates…, while update checks are off. "
              "The site keeps no IP address, and nothing that tells your computer from another.");
    // The first argument is sharing and the second is update checks: (false, true) gets the
    // invitation to turn sharing on, while (true, false) says that the values are not sent.
    EXPECT_EQ(UsageSharingPresentation::weeklyNote(false, true),
              "Nothing is counted until you turn on Share usage details; these are the values a "
              "week starts from.");
    EXPECT_EQ(UsageSharingPresentation::weeklyNote(true, true),
              "This week’s values so far. They go with the first check seven days after the last "
              "report.");
    EXPECT_EQ(UsageSharingPresentation::weeklyNote(true, false),
              "This week’s values so far. They aren’t sent while update checks are off.");
}

} // namespace
} // namespace corvane::ui

#include "CorvaneUI/Kit/Icons.h"

namespace corvane::ui {
namespace {

// One provider has an orange of its own that ignores the ink passed in, with a darker shade when
// the flag is false. The other returns the ink unchanged for both values of the flag.
TEST(AgentMark, ClaudeCodeOrangeStandsOutFromTheBackgroundAndCodexTakesTheInk) {
    const QColor ink(10, 20, 30);
    EXPECT_EQ(Icons::agentMarkInk(ProviderID::claudeCode, ink, true), QColor(0xD9, 0x77, 0x57));
    EXPECT_EQ(Icons::agentMarkInk(ProviderID::claudeCode, ink, false), QColor(0xC3, 0x6B, 0x4E));
    EXPECT_EQ(Icons::agentMarkInk(ProviderID::codex, ink, true), ink);
    EXPECT_EQ(Icons::agentMarkInk(ProviderID::codex, ink, false), ink);
    const QPixmap mark = Icons::agentMark(ProviderID::codex, 12, ink, true, 2);
    // A pixmap's size is in device pixels, so 12 at a ratio of 2 gives 24. A ratio of 0.5 does not
    // shrink the mark: 16 stays 16 instead of becoming 8.
    EXPECT_EQ(mark.size(), QSize(24, 24));
    EXPECT_EQ(Icons::agentMark(ProviderID::codex, 16, ink, true, 0.5).size(), QSize(16, 16));
}

} // namespace
} // namespace corvane::ui
