#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "Support/ClaudeScreens.h"

#include <gtest/gtest.h>

using namespace corvane::core;
using corvane::testing::claudeScreen;
using Option = StartupMenu::Option;

namespace {

std::string ruleLine(int count = 40) {
    std::string line;
    for (int at = 0; at < count; ++at)
        line += "\u2500";
    return line;
}

// A trust question as Claude Code draws it.
std::string trustScreen() {
    return "Welcome\n" + ruleLine() +
           "\n Do you trust the files in this folder?\n\n /work/api\n\n"
           " \u276F 1. Yes, proceed\n   2. No, exit\n\n Enter to confirm \u00B7 Esc to cancel\n";
}

std::string boxScreen() {
    return ruleLine() + "\n Allow these tools?\n\n"
                        " \u276F [\u2714] Bash\n   [ ] WebFetch\n   Submit\n"
                        " Space to select \u00B7 Esc to reject all   \n  \n";
}

TEST(StartupQuestionScreenTest, ReadsAChoiceMenu) {
    const auto menu = StartupQuestionScreen::read(trustScreen());
    ASSERT_TRUE(menu);
    EXPECT_EQ(*menu, (StartupMenu{StartupMenu::Kind::singleChoice,
                                  "Do you trust the files in this folder?\n/work/api",
                                  {Option{"1. Yes, proceed", std::nullopt, true},
                                   Option{"2. No, exit", std::nullopt, false}},
                                  std::nullopt}));
    EXPECT_EQ(menu->cursor(), 0u);
    EXPECT_EQ(StartupQuestionScreen::read("\r\n" + trustScreen() + "\r"), menu)
        << "carriage returns make no difference";
}

// The questions as the installed claude draws them: lower-case footers, options without
// numbers, and a single choice whose Escape rejects.
TEST(StartupQuestionScreenTest, ReadsTheQuestionsTheInstalledClaudeDraws) {
    const std::string mcpWarning = "MCP servers may execute code or access system resources. All "
                                   "tool calls require approval. Learn\nmore in the MCP "
                                   "documentation.";
    struct Case {
        std::string screen;
        std::optional<StartupMenu> menu;
    };
    const std::vector<Case> cases{
        {"trust-folder",
         StartupMenu{StartupMenu::Kind::singleChoice,
                     "Trust this folder?\n/tmp/claude-screens/home/console\nFiles here can run "
                     "code without asking. Learn more: https://code.claude.com/docs/en/permissions",
                     {Option{"No, exit", std::nullopt, true},
                      Option{"Yes, I trust this folder", std::nullopt, false}},
                     std::nullopt}},
        {"custom-api-key",
         StartupMenu{
             StartupMenu::Kind::singleChoice,
             "Detected a custom API key in your environment\nANTHROPIC_API_KEY: "
             "sk-ant-...sk-offline-test\nDo you want to use this API key?",
             {Option{"Yes", std::nullopt, false}, Option{"No (recommended)", std::nullopt, true}},
             std::nullopt}},
        {"mcp-server",
         StartupMenu{
             StartupMenu::Kind::singleChoice,
             "New MCP server found in this project: alpha\n" + mcpWarning,
             {Option{"Use this MCP server", std::nullopt, false},
              Option{"Use this and all future MCP servers in this project", std::nullopt, false},
              Option{"Continue without using this MCP server", std::nullopt, true}},
             std::nullopt}},
        {"mcp-servers",
         StartupMenu{StartupMenu::Kind::checkboxes,
                     "2 new MCP servers found in this project\nSelect any you wish to enable.\n" +
                         mcpWarning,
                     {Option{"alpha", true, true}, Option{"beta", true, false}},
                     Option{"Enable selected", std::nullopt, false}}},
        {"offline-welcome", std::nullopt},
        {"not-logged-in", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(StartupQuestionScreen::read(claudeScreen(testCase.screen)), testCase.menu)
            << testCase.screen;
}

TEST(StartupQuestionScreenTest, ReadsABoxListWithItsConfirmingLine) {
    const auto menu = StartupQuestionScreen::read(boxScreen());
    ASSERT_TRUE(menu);
    EXPECT_EQ(*menu, (StartupMenu{StartupMenu::Kind::checkboxes,
                                  "Allow these tools?",
                                  {Option{"Bash", true, true}, Option{"WebFetch", false, false}},
                                  Option{"Submit", std::nullopt, false}}));
    const auto question = menu->question("api");
    EXPECT_EQ(question.boxes,
              (std::vector<ConsoleReplies::Question::Box>{{"Bash", true}, {"WebFetch", false}}));
    EXPECT_EQ(question.words, "Allow these tools?");
}

TEST(StartupQuestionScreenTest, RefusesWhatIsNotSuchAMenu) {
    const std::string footer = "Enter to confirm \u00B7 Esc to cancel";
    auto choice = [&](const std::string &options, const std::string &rule = ruleLine()) {
        return rule + "\nQuestion?\n\n" + options + "\n" + footer;
    };
    struct Case {
        std::string name;
        std::string screen;
    };
    const std::vector<Case> cases{
        {"a line below the footer", trustScreen() + "more\n"},
        {"a footer with extra words", choice("\u276F a\n  b") + " now"},
        {"a footer in capitals",
         ruleLine() + "\nQ?\n\n\u276F a\n  b\nENTER TO CONFIRM \u00B7 ESC TO CANCEL"},
        {"a footer in mixed spellings",
         ruleLine() + "\nQ?\n\n\u276F a\n  b\nEnter to confirm \u00B7 esc to cancel"},
        {"a lower-case footer with extra words",
         ruleLine() + "\nQ?\n\n\u276F a\n  b\nenter to confirm \u00B7 esc to cancel now"},
        {"a footer without what Escape does",
         ruleLine() + "\nQ?\n\n\u276F a\n  b\nenter to confirm \u00B7 esc to "},
        {"a rule of nine", choice("\u276F a\n  b", ruleLine(9))},
        {"a rule with other characters", choice("\u276F a\n  b", ruleLine(5) + "-" + ruleLine(5))},
        {"one option", choice("\u276F a")},
        {"two cursors", choice("\u276F a\n\u276F b")},
        {"no cursor", choice("  a\n  b")},
        {"no blank line before the options", ruleLine() + "\nQ?\n\u276F a\n  b\n" + footer},
        {"options indented differently", choice("\u276F a\n   b")},
        {"two options alike", choice("\u276F a\n  a")},
        {"a box in a choice menu", choice("\u276F [ ] a\n  b")},
        {"only the footer", footer},
        {"nothing", "  \n\n"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(StartupQuestionScreen::read(testCase.screen), std::nullopt) << testCase.name;

    const std::string boxFooter = "Space to select \u00B7 Esc to reject all";
    const std::vector<Case> boxCases{
        {"a confirming line indented less",
         ruleLine() + "\nQ?\n\n \u276F [ ] a\n   [ ] b\n Submit\n" + boxFooter},
        {"a confirming line named like a box",
         ruleLine() + "\nQ?\n\n\u276F [ ] a\n  [ ] b\n  b\n" + boxFooter},
        {"a box as the last line", ruleLine() + "\nQ?\n\n\u276F [ ] a\n  [ ] b\n" + boxFooter},
    };
    for (const auto &testCase : boxCases)
        EXPECT_EQ(StartupQuestionScreen::read(testCase.screen), std::nullopt) << testCase.name;
}

TEST(StartupQuestionScreenTest, TheLowerRuleAndTheLastBlankLineBoundTheQuestion) {
    const std::string screen = ruleLine() + "\nold\n" + ruleLine() +
                               "\nFirst line\n\nSecond line\n\n\u276F a\n  b\n"
                               "Enter to confirm \u00B7 Esc to cancel";
    const auto menu = StartupQuestionScreen::read(screen);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->words, "First line\nSecond line");

    const auto tabbed = StartupQuestionScreen::read(ruleLine() + "\nQ?\n\n\u276F a\n\tb\n" +
                                                    "Enter to confirm \u00B7 Esc to cancel");
    EXPECT_EQ(tabbed, std::nullopt) << "a tab is no indentation: the option's column differs";
}

TEST(StartupQuestionScreenTest, TheSameQuestionIgnoresCursorAndTicks) {
    const auto menu = *StartupQuestionScreen::read(boxScreen());
    auto moved = menu;
    moved.options[0].isCursor = false;
    moved.options[1].ticked = true;
    moved.confirmation->isCursor = true;
    EXPECT_TRUE(menu.isSameQuestion(moved));
    auto relabelled = menu;
    relabelled.options[1].label = "WebSearch";
    EXPECT_FALSE(menu.isSameQuestion(relabelled));
    auto otherConfirmation = menu;
    otherConfirmation.confirmation->label = "Done";
    EXPECT_FALSE(menu.isSameQuestion(otherConfirmation));
}

} // namespace
