/*
 * Decides which texts count as prompts a person typed. isExcluded ignores surrounding white space,
 * then turns down blank texts, interruption notes, texts opening with a wrapper tag and lone slash
 * commands. isBareSlashCommand judges the text exactly as given.
 */
#include "model/PromptRules.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(PromptRulesTest, ExcludesTextsThatAreNotTypedPrompts) {
    // Blank covers Unicode spaces such as U+3000 as well. Wrapper tags may carry attributes and
    // need no closing tag, and command names may use letters beyond ASCII.
    for (const char *text : {
             "",
             " \t\n\r\n ",
             "\u2028\u0085\u3000",
             "[Request interrupted by user]",
             "  \n[Request interrupted by user for tool use] and more",
             "<task-notification>done</task-notification>",
             "<command-name>/clear</command-name>",
             "\n<local-command-stdout>ok</local-command-stdout>",
             "<bash-input>ls</bash-input>",
             "<system-reminder>remember</system-reminder>",
             "<system-reminder priority=\"high\">x",
             "<agent-message from=\"a\">",
             "/clear",
             "  /compact\n",
             "/review-pr:fast_2",
             "/été",
         }) {
        EXPECT_TRUE(PromptRules::isExcluded(text)) << text;
    }
}

TEST(PromptRulesTest, KeepsPrompts) {
    // Tags and notes count only at the start and in their exact case. A slash followed by a digit,
    // an underscore or nothing is no command, and neither is one with arguments.
    for (const char *text : {
             "fix the build",
             "Please read <system-reminder> literally",
             "<System-Reminder>shouting</System-Reminder>",
             "<BASH-INPUT>ls</BASH-INPUT>",
             "[Request interrupted by User]",
             "/clear the cache please",
             "/",
             "/2fa",
             "/usr/bin/env",
             "/clear.",
             "/_x",
             "[Pasted text #1 +20 lines]",
         }) {
        EXPECT_FALSE(PromptRules::isExcluded(text)) << text;
    }
}

TEST(PromptRulesTest, BareSlashCommandTakesTheTextAsItStands) {
    EXPECT_TRUE(PromptRules::isBareSlashCommand("/model"));
    // Hyphens and colons may occur inside a name but, as "/-x" shows, a hyphen can't begin it.
    EXPECT_TRUE(PromptRules::isBareSlashCommand("/mcp:serve-2"));
    EXPECT_FALSE(PromptRules::isBareSlashCommand(" /model"));
    EXPECT_FALSE(PromptRules::isBareSlashCommand("/model\n"));
    EXPECT_FALSE(PromptRules::isBareSlashCommand("/model arg"));
    EXPECT_FALSE(PromptRules::isBareSlashCommand("/-x"));
    EXPECT_FALSE(PromptRules::isBareSlashCommand("model"));
    EXPECT_EQ(PromptRules::wrapperTags.size(), 9u);
    EXPECT_EQ(PromptRules::wrapperTags.front(), "<task-notification>");
}
