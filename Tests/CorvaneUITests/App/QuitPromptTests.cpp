/*
 * Checks the title, body, buttons and quitEndsNothing flag that QuitPrompt::make derives from
 * sessions, a notice, a number of terminals and the names of busy programs. It works on plain
 * values, with no guard or event loop. The table compares complete texts, so a change to any
 * wording or plural must be made in the expected strings too; the smaller tests cover the empty
 * prompt, the meaning of the first button and the length of the list.
 */
#include "CorvaneUI/App/QuitPrompt.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using QuitChoice = QuitPrompt::Choice;
using Session = QuitPrompt::Session;

// The two flags are easy to swap: the first is for a session open elsewhere, the second for one
// that outlives the quit.
Session kept(std::string name, std::optional<std::string> machine = {}, bool unreachable = false) {
    return {std::move(name), false, true, std::move(machine), unreachable};
}
Session ending(std::string name, bool elsewhere = false) {
    return {std::move(name), elsewhere, false, std::nullopt, false};
}

// Drops the choices behind the buttons, so equal titles do not prove equal meaning; "Quit Anyway"
// has a test of its own for that.
std::vector<std::string> titles(const QuitPrompt &prompt) {
    std::vector<std::string> out;
    for (const auto &button : prompt.buttons)
        out.push_back(button.title);
    return out;
}

TEST(QuitPrompt, NothingToAskAboutWithoutSessionsOrBusyPrograms) {
    // Neither the notice nor three terminals raise the question by themselves: with no program
    // named, no terminal is busy.
    EXPECT_FALSE(QuitPrompt::make({}, "tmux is missing", 3, {}));
}

TEST(QuitPrompt, WordsEveryMixOfSessionsAndTerminals) {
    struct Case {
        const char *name;
        std::vector<Session> sessions;
        // Reaches the body when only a terminal is busy; with a kept session it must leave no
        // trace, as the "ignored here" case shows.
        std::optional<std::string> notice;
        // Counts all terminals beside the sessions, while programs names what is running in them.
        int terminals;
        std::vector<std::string> programs;
        std::string title, body;
        std::vector<std::string> buttons;
        // True only where every session is kept and no program is busy; one ending session among
        // three makes it false.
        bool endsNothing;
    };
    // In "three, one ending" the title counts all 3 sessions, while the body splits them into 2
    // that keep running and one that stops. Where both kept sessions are unreachable, the button
    // for stopping them is left out.
    const Case cases[] = {
        {"a busy terminal only",
         {},
         "tmux is missing",
         1,
         {"vim"},
         "A terminal is still running something.",
         "\u201Cvim\u201D is running in a terminal beside a session, and quitting ends it.\n\n"
         "tmux is missing.",
         {"Quit Anyway", "Cancel"},
         false},
        {"one kept session",
         {kept("Fix")},
         "ignored here",
         0,
         {},
         "One session is still running.",
         "\u2022 Fix\n\nIt keeps running after Corvane quits, and will be here when Corvane opens "
         "again.",
         {"Quit", "Stop It and Quit", "Cancel"},
         true},
        {"one ending session reachable elsewhere",
         {ending("Fix", true)},
         std::nullopt,
         0,
         {},
         "One session is still running.",
         "\u2022 Fix\n\nQuitting stops it here and anywhere else it's open. The conversation is "
         "kept and can be resumed.",
         {"Quit Anyway", "Cancel"},
         false},
        {"three, one ending",
         {kept("A"), ending("B"), kept("C", "Studio")},
         std::nullopt,
         0,
         {},
         "3 sessions are still running.",
         "\u2022 A\n\u2022 B (not kept running)\n\u2022 C on Studio\n\n2 keep running after "
         "Corvane quits. Quitting stops it. The conversation is kept and can be resumed.",
         {"Quit", "Stop All and Quit", "Cancel"},
         false},
        {"two unreachable on one computer",
         {kept("A", "Studio", true), kept("B", "Studio", true)},
         std::nullopt,
         0,
         {},
         "2 sessions are still running.",
         "\u2022 A on Studio\n\u2022 B on Studio\n\nThey keep running after Corvane quits, and "
         "will be here when Corvane opens again.\n\n2 sessions on Studio can't be reached, and "
         "keep running.",
         {"Quit", "Cancel"},
         true},
        {"terminals beside, one busy",
         {kept("A")},
         std::nullopt,
         2,
         {"make", "top"},
         "One session is still running.",
         "\u2022 A\n\nIt keeps running after Corvane quits, and will be here when Corvane opens "
         "again.\n\nThe 2 terminals beside them go the same way. \u201Cmake\u201D and "
         "\u201Ctop\u201D are running in one, and quitting ends it.",
         {"Quit", "Stop It and Quit", "Cancel"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto prompt = QuitPrompt::make(c.sessions, c.notice, c.terminals, c.programs);
        // Stops this test before an empty optional is dereferenced below.
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title, c.title);
        EXPECT_EQ(prompt->body, c.body);
        EXPECT_EQ(titles(*prompt), c.buttons);
        EXPECT_EQ(prompt->quitEndsNothing, c.endsNothing);
        // answer(true) settles the matter without a question only if quitting ends nothing;
        // answer(false) leaves it open in each case.
        EXPECT_EQ(prompt->answer(true),
                  c.endsNothing ? std::optional(QuitChoice::quit) : std::nullopt);
        EXPECT_FALSE(prompt->answer(false));
    }
}

TEST(QuitPrompt, QuitAnywayMeansStoppingOnlyWhenSessionsEnd) {
    auto sessions = QuitPrompt::make({ending("A")}, std::nullopt, 0, {});
    // Both prompts label their first button "Quit Anyway", but with an ending session it stops
    // all, and with only a busy terminal it is a plain quit.
    EXPECT_EQ(sessions->buttons.front().choice, QuitChoice::stopAllAndQuit);
    auto terminals = QuitPrompt::make({}, std::nullopt, 1, {"vim"});
    EXPECT_EQ(terminals->buttons.front().choice, QuitChoice::quit);
}

// Paired with the macro after the test; move or remove both together.
CORVANE_STRING_WARNINGS_OFF
TEST(QuitPrompt, ListsEightSessionsAndCountsTheRest) {
    std::vector<Session> sessions;
    for (int i = 1; i <= 10; ++i)
        sessions.push_back(kept("S" + std::to_string(i)));
    auto prompt = QuitPrompt::make(sessions, std::nullopt, 0, {});
    // Ten sessions give S1 to S8 and then "and 2 more". The blank line in the searched text proves
    // that the count closes the list.
    EXPECT_NE(prompt->body.find("\u2022 S8\n\u2022 and 2 more\n\n"), std::string::npos);
    // S9 is the first name past the limit, so finding it would mean the list ran on.
    EXPECT_EQ(prompt->body.find("S9"), std::string::npos);
}
CORVANE_STRING_WARNINGS_ON

} // namespace
} // namespace corvane::ui
