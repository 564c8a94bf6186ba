/*
 * Fixes the exact wording of the replies the console sends, and the text rules they are built on.
 * The first tests cover the small rules: quoting for Markdown, shortening paths, ending sentences
 * and joining lists. The later ones check whole replies that combine them, such as a page of rows
 * with its footer or a question with its options. Comparisons are on complete strings, so a change
 * to one small rule can show up in many of the later tables. The functions take plain values and
 * return text, and no session or tmux is needed.
 */
#include "CorvaneCore/Console/ConsoleReplies.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
namespace R = corvane::core::ConsoleReplies;

namespace {

// Pairs a text with what is expected. In the rule tests "given" is the input of the function; in
// the reply tables it already holds the finished reply.
struct TextCase {
    std::string given;
    std::string expected;
};

// Names come from users and folders, so characters that Markdown would act on must reach the
// reader unchanged. Harmless text stays without backticks.
TEST(ConsoleRepliesTextRulesTest, KeepsNamesAndPathsLiteralUnderMarkdown) {
    // The fence is one backtick longer than the longest run inside: "a``b`" has a run of two, so
    // it gets three. Spaces are added inside the fence when the text starts or ends with a
    // backtick, which would otherwise merge with it. "1. first" is quoted because it would start a
    // numbered list, but a ten-digit number stays plain, as a Markdown list marker has nine digits
    // at most.
    const std::vector<TextCase> literal{
        {"plain words 42", "plain words 42"},
        {"", ""},
        {"snake_case", "`snake_case`"},
        {"a`b", "``a`b``"},
        {"`a`", "`` `a` ``"},
        {"a``b`", "``` a``b` ```"},
        {"1. first", "`1. first`"},
        {"# title", "`# title`"},
        {"=x", "`=x`"},
        {"-x", "`-x`"},
        {"1234567890.x", "1234567890.x"},
        {"12) x", "`12) x`"},
        {"a & b", "`a & b`"},
    };
    for (const auto &[given, expected] : literal)
        EXPECT_EQ(R::literal(given), expected) << given;

    // A "~" at the start stands for the home folder and stays plain, while one further on is
    // quoted. "/srv/1. x" stays plain because the number isn't at the start of the text.
    const std::vector<TextCase> paths{
        {"~/work/api", "~/work/api"}, {"~/work/my_api", "`~/work/my_api`"},
        {"/srv/a~b", "`/srv/a~b`"},   {"~", "~"},
        {"/srv/1. x", "/srv/1. x"},
    };
    for (const auto &[given, expected] : paths)
        EXPECT_EQ(R::literalPath(given), expected) << given;
}

// The home folder may be given with or without its final slash.
TEST(ConsoleRepliesTextRulesTest, WritesTheHomeFolderAsTilde) {
    struct Case {
        std::string path, home, expected;
    };
    // The match must end at a folder border, so "/home/anna/work" isn't taken for something inside
    // "/home/ann". A home of "/" or an empty one shortens nothing; otherwise each absolute path
    // would turn into "~".
    const std::vector<Case> cases{
        {"/home/ann", "/home/ann/", "~"},
        {"/home/ann/work/api", "/home/ann/", "~/work/api"},
        {"/home/anna/work", "/home/ann", "/home/anna/work"},
        {"/srv/x", "/", "/srv/x"},
        {"/srv/x", "", "/srv/x"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(R::displayPath(testCase.path, testCase.home), testCase.expected) << testCase.path;
}

TEST(ConsoleRepliesTextRulesTest, SentencesTitlesAndEnumerations) {
    // Outer white space goes first, then a full stop is added unless the text already ends in ".",
    // "?" or an ellipsis. Blank text stays empty and doesn't become a lone full stop.
    const std::vector<TextCase> sentences{
        {"  no such file \n", "no such file."},
        {"Why?", "Why?"},
        {"wait\u2026", "wait\u2026"},
        {"done.", "done."},
        {"", ""},
        {" \n ", ""},
    };
    for (const auto &[given, expected] : sentences)
        EXPECT_EQ(R::sentence(given), expected) << given;

    // A title gets single quotes unless it is already in backticks, so a quoted name isn't wrapped
    // twice.
    EXPECT_EQ(R::titled("Fix login"), "'Fix login'");
    EXPECT_EQ(R::titled("`a_b`"), "`a_b`");
    EXPECT_EQ(ListWords::joined({}), "");
    EXPECT_EQ(ListWords::joined({"a"}), "a");
    EXPECT_EQ(ListWords::joined({"a", "b"}), "a and b");
    EXPECT_EQ(ListWords::joined({"a", "b", "c"}), "a, b and c");
    // Two parts share a line with a space between them, but when the second has a line break of
    // its own it starts on a new line.
    EXPECT_EQ(R::joined("First.", "Second."), "First. Second.");
    EXPECT_EQ(R::joined("First.", "Second\nlines."), "First.\nSecond\nlines.");
}

// Numbers run on through the headings, so the number a reader types is the row's place in the
// whole list and not within its section.
TEST(ConsoleRepliesPageTest, NumbersRowsUnderTheirSectionHeadings) {
    // Running comes back after Recent on purpose: a heading is written when the section changes,
    // and rows are not regrouped, so "Running" appears twice. The last row has no section and gets
    // no heading.
    const std::vector<ConsoleRow> rows{
        ConsoleRow::session("Fix login", {"Acme", "Web"}, "2 h ago", true, ConsoleSection::running),
        ConsoleRow::session("Docs", {}, std::nullopt, false, ConsoleSection::recent),
        ConsoleRow::session("Api", {}, "now", false, ConsoleSection::running),
        ConsoleRow{std::nullopt, "loose", std::nullopt},
    };
    // Starting at 11 is what a second page of ten looks like. The rows become 11 to 14, and the
    // flag after the start number adds the hint about "more" to the footer.
    EXPECT_EQ(R::page(std::string("Title"), rows, 11, true, R::Footer::sessions()),
              "Title\n"
              "Running\n"
              "11. Fix login \u00B7 Acme, Web (folder gone) \u2014 2 h ago\n"
              "Recent\n"
              "12. Docs\n"
              "Running\n"
              "13. Api \u2014 now\n"
              "14. loose\n"
              "A number resumes it. \"more\" shows the next ten. \"new\" starts a session. Other "
              "words search.");
}

TEST(ConsoleRepliesPageTest, FootersAndEmptyLists) {
    const std::vector<ConsoleRow> one{ConsoleRow{std::nullopt, "x", std::nullopt}};
    // The name needs quoting because of its underscore. The quotes go around the whole label,
    // giving `my_api on box` in one piece.
    const ConsolePlace place{ConsoleScope::project(UserProjectID("p")), "my_api", "box"};
    // An empty list changes the sentence and doesn't print a bare title, and its footer is left
    // out. After an unknown name, the advice follows the footer passed in: "new" when choosing a
    // place to start, "list" when looking at sessions. A last number of 0 means the list was
    // empty, so noSuchNumber(7, 0) says that and doesn't name a range.
    const std::vector<TextCase> cases{
        {R::Footer::listPlaces().text(false), "A number lists its sessions."},
        {R::Footer::startPlaces("~/Code", false).text(true),
         "A number starts a session there. \"more\" shows the next ten. \"new folder\" and a "
         "name makes a folder in ~/Code and starts there."},
        {R::Footer::startPlaces("~/Code", true).text(false),
         "A number starts a session there, with your prompt. \"new folder\" and a name makes a "
         "folder in ~/Code and starts there."},
        {R::list({}, 1, false),
         "Nothing is running, and nothing is recent. \"new\" starts a session."},
        {R::listIn("acme", {}, 1, false),
         "acme has no sessions yet. \"new acme\" starts one there."},
        {R::search("login", {}, 1, false),
         "No session matches \"login\". \"list\" shows what is recent."},
        {R::search("login", one, 1, false),
         "Sessions matching \"login\":\n1. x\nA number resumes it. \"new\" starts a session. "
         "Other words search."},
        {R::newList({}, 1, false, "~/Code", false),
         "There's nowhere to start yet. \"new folder\" and a name makes a folder in ~/Code and "
         "starts there."},
        {R::places("acme", false, one, 1, false, R::Footer::listPlaces()),
         "Several are called \"acme\":\n1. x\nA number lists its sessions."},
        {R::places("acme", true, {ConsoleRow::place(place, std::nullopt)}, 1, false,
                   R::Footer::listPlaces()),
         "Nothing is called \"acme\". These come close:\n1. `my_api on box`\nA number lists "
         "its sessions."},
        {R::nothingCalled("zeta", R::Footer::startPlaces("~", false)),
         "No project or folder is called \"zeta\". \"new\" lists where a session can start."},
        {R::nothingCalled("zeta", R::Footer::sessions()),
         "No project or folder is called \"zeta\". \"list\" shows what is recent."},
        {R::listingIsOld("1. x"), "That list is old. Here it is again:\n1. x"},
        {R::noSuchNumber(0, 4), "There's no 0 in the last list, which went up to 4."},
        {R::noSuchNumber(7, 0),
         "The last list had nothing in it. \"list\" shows what is there now."},
    };
    // The replies were made while the table was built, so a mismatch prints both full strings and
    // needs no extra label.
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(given, expected);
}

TEST(ConsoleRepliesHelpTest, ListsTheCommandsWithTheParentFolder) {
    // The parent folder is the one part that varies; the names and numbers in the examples are
    // fixed text.
    EXPECT_EQ(R::help("~/Code"),
              "Write to Corvane:\n"
              "list \u2014 what is running, then what is recent\n"
              "list acme \u2014 the sessions of a project or a folder\n"
              "3 \u2014 resume number 3 of the last list\n"
              "resume login redirect \u2014 resume the one session that matches\n"
              "new \u2014 where a session can start\n"
              "new acme: fix the login \u2014 start a session there, with a first prompt\n"
              "new folder invoice-tool \u2014 make a folder in ~/Code and start there\n"
              "more \u2014 the next ten of the last list\n"
              "Other words search your sessions.");
}

// One row for each way a resume or a start can end. Several replies state what did not happen,
// such as "nothing was started", so that the reader knows whether to try again.
TEST(ConsoleRepliesResumeAndStartTest, WritesEachOutcome) {
    // Built once and passed into other replies below. The project comes before the folder, "in
    // Acme, in api", and without a project just the folder is named.
    const std::string place = R::place("api", std::string("Acme"));
    // Names pass through the title rule and reasons through the sentence rule. So "`a_b`" isn't
    // given a second pair of quotes, "  no transcript  " is trimmed and gets a full stop, and "no
    // tmux?" keeps its question mark. The fate of a prompt is optional: with none, the reply
    // doesn't mention a prompt at all. The two flags of starting() add the sentence about the
    // prompt and the one about a screen that can't be read.
    const std::vector<TextCase> cases{
        {R::alreadyRunning("api · box"), "Already running. It's 'api · box' in your Code list."},
        {R::resumed("`a_b`", "~/api", "n"),
         "Resumed `a_b` (~/api). It's back in your Code list as 'n'."},
        {R::resumedUnderItsName("Fix", "~/api"),
         "Resumed 'Fix' (~/api). It's back in your Code list under the name it already had."},
        {R::resumedInNewEntry("Fix", "~/api"),
         "Resumed 'Fix' (~/api). It's in your Code list now."},
        {R::resuming("n"), "Starting. It should be back in your Code list in a moment, as 'n'."},
        {R::runningOutsideCorvane("Fix"),
         "'Fix' is running in a terminal Corvane didn't start. Continue it there, or from its own "
         "entry in your Code list."},
        {R::cannotResume("Fix", "  no transcript  "), "'Fix' can't be resumed. no transcript."},
        {R::cannotResume("Fix", ""), "'Fix' can't be resumed. "},
        {R::folderGone("Fix"), "The folder of 'Fix' is gone. Locate Folder\u2026 or Resume in "
                               "Another Folder\u2026 is at the computer."},
        {R::notAnswering("box"), "box isn't answering."},
        {R::resumeFailed("Fix", "tmux refused"), "Couldn't resume 'Fix'. tmux refused."},
        {place, "in Acme, in api"},
        {R::place("api", std::nullopt), "in api"},
        {R::started(place, std::nullopt), "Started in Acme, in api. It's in your Code list now."},
        {R::started("in api", R::PromptFate::sent),
         "Started in api. It's in your Code list now, working on your prompt."},
        {R::started("in api", R::PromptFate::waiting),
         "Started in api. It's in your Code list now, and your prompt goes in as soon as it's "
         "ready."},
        {R::started("in api", R::PromptFate::failed),
         "Started in api. It's in your Code list now, but your prompt couldn't be typed into it. "
         "Write it there."},
        {R::starting("in api", false, false),
         "Starting in api. It should be in your Code list in a moment."},
        {R::starting("in api", true, true),
         "Starting in api. It should be in your Code list in a moment, and your prompt goes in "
         "once it's up. Its screen can't be read from here, so if Claude Code asks something "
         "first, it waits at the computer."},
        {R::couldNotStop("api"), "The launch in api couldn't be stopped from here, so it's "
                                 "still waiting at the computer."},
        {R::notUpInTime("api"),
         "The session starting in api wasn't up after ten minutes, so it was stopped."},
        {R::projectHasNoFolders("Acme"), "Acme has no folders yet. Start with \"new\" and a "
                                         "folder's name, and add it to Acme at the computer."},
        {R::folderDidNotAnswer("api"), "api didn't answer, so nothing was started."},
        {R::folderMissing("api"), "api isn't there any more, so nothing was started."},
        {R::machineNotConnected("box"), "box isn't connected, so nothing was started there."},
        {R::notAPlace(3), "Number 3 of the last list is a session, not a place to start. \"new\" "
                          "lists where a session can start."},
        {R::folderExists("tool", "~/Code"), "tool already exists in ~/Code. Use \"new tool\"."},
        {R::madeFolder("tool", "~/Code"), "Made tool in ~/Code."},
        {R::folderNotMade("tool", "~/Code", "Permission denied"),
         "Couldn't make tool in ~/Code. Permission denied."},
        {R::startFailed("api", "no tmux?"), "Couldn't start a session in api. no tmux?"},
        {R::endedAtStart("api"),
         "The session in api ended as soon as it started. Its tab at the computer says why."},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(given, expected);
}

// A question holds either choices or boxes, with the other left empty, and which one is filled
// decides both the layout and the closing instruction.
TEST(ConsoleRepliesQuestionTest, RelaysAQuestionAndItsAnswers) {
    // The question has two lines and one label has an underscore, to show that line breaks are
    // kept and that labels follow the literal rule.
    R::Question boxes{"api", "Which tools?\nPick any", std::nullopt,
                      std::vector<R::Question::Box>{{"Bash", true}, {"web_fetch", false}}};
    // The tick shows a box's present state. An unticked box keeps its brackets, so the rows stay
    // alike and the numbers still match what the reply must name.
    EXPECT_EQ(R::question(boxes), "Claude Code asks before starting in api:\n"
                                  "\"Which tools?\n"
                                  "Pick any\"\n"
                                  "1. [\u2714] Bash\n"
                                  "2. [ ] `web_fetch`\n"
                                  "Reply with the numbers to enable (such as \"1\"), \"all\", "
                                  "\"none\", or \"cancel\".");
    R::Question choice{"api", "Trust this folder?",
                       std::vector<std::string>{"Yes, proceed", "No, exit"}, std::nullopt};
    EXPECT_EQ(R::question(choice), "Claude Code asks before starting in api:\n"
                                   "\"Trust this folder?\"\n"
                                   "1. Yes, proceed\n"
                                   "2. No, exit\n"
                                   "Reply with a number, or \"cancel\".");
    // The kind carries the number of options, which is the limit that replies are checked against.
    // Two choices and two boxes both give 2, but as different kinds.
    EXPECT_EQ(choice.kind(), ConsoleQuestionKind::singleChoice(2));
    EXPECT_EQ(boxes.kind(), ConsoleQuestionKind::checkboxes(2));

    // The wording follows the count: with one option it names "1" and gives no range, and a count
    // of 0 is worded as one option too, in line with how replies to such a question are read. With
    // nothing ticked, enabled() says so in words, because an empty list would leave the sentence
    // without an object.
    const std::vector<TextCase> cases{
        {R::notAChoice(ConsoleQuestionKind::singleChoice(0)), "Reply with 1, or \"cancel\"."},
        {R::notAChoice(ConsoleQuestionKind::singleChoice(3)),
         "Reply with a number from 1 to 3, or \"cancel\"."},
        {R::notAChoice(ConsoleQuestionKind::checkboxes(1)),
         "Reply with 1 to enable it, \"all\", \"none\", or \"cancel\"."},
        {R::notAChoice(ConsoleQuestionKind::checkboxes(4)),
         "Reply with the numbers to enable, from 1 to 4, \"all\", \"none\", or \"cancel\"."},
        {R::answered("Yes"), "Answered 'Yes'."},
        {R::enabled({}), "Enabled none of them."},
        {R::enabled({"a", "b", "c"}), "Enabled a, b and c."},
        {R::cancelled("api"), "Cancelled. Nothing was started in api."},
        {R::questionTimedOut("api"), "The question in api waited ten minutes, so that launch was "
                                     "stopped. Nothing was pressed."},
        {R::questionAbandoned("api"),
         "Stopped the launch in api that was waiting on a question. Nothing was pressed."},
        {R::couldNotPress("the terminal did not take Down"),
         "Couldn't press that: the terminal did not take Down. Nothing more was pressed."},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(given, expected);
}

// A screen the console can't interpret is passed on as text, cut to its end, where a waiting
// prompt normally stands.
TEST(ConsoleRepliesQuestionTest, ShowsTheLastTwentyLinesOfAWaitingScreen) {
    // Blank lines at the top, with stray spaces and carriage returns, must neither be shown nor
    // use up any of the twenty lines.
    std::string screen = "\n  \r\n";
    for (int line = 1; line <= 30; ++line)
        screen += "line " + std::to_string(line) + "   \r\n";
    // This makes 31 lines with text. The blank lines after it must be dropped before counting, or
    // they would push real lines out of the last twenty.
    screen += "- item\n\n   \n";
    std::string expected = "It's waiting at the computer, in api:\n";
    for (int line = 12; line <= 30; ++line)
        expected += "line " + std::to_string(line) + "\n";
    // Quoting is applied line by line, so the item is put in backticks while the plain lines above
    // it stay as they are.
    expected += "`- item`\nReply \"cancel\" to stop it.";
    EXPECT_EQ(R::waitingAtTheMac("api", screen), expected);
    // A screen with nothing but blanks leaves just the heading and the way to cancel, with no
    // empty line between them.
    EXPECT_EQ(R::waitingAtTheMac("api", " \n\n"),
              "It's waiting at the computer, in api:\nReply \"cancel\" to stop it.");
}

} // namespace
