/*
 * Checks how a typed message turns into a command, and how a typed reply is read while a question
 * is open. Both table tests pair a message with the value it must produce and compare the two with
 * ==, so covering another form takes one more row. The two readers are linked: a reply that
 * doesn't answer the open question comes back wrapped in other(), holding the command that the
 * same words give on their own. Nothing is started or stored here, so the rows don't depend on
 * each other or on their order.
 */
#include "CorvaneCore/Console/ConsoleCommand.h"

#include <gtest/gtest.h>

using namespace corvane::core;
using Target = ConsoleCommand::Target;

namespace {

// Writes a parsed command as one line for failure messages: the kind as its enum number, then the
// text, then the number. For a pick of 3 the line ends in "[...] #3", with the target and prompt
// added when they are there.
std::string describe(const ConsoleCommand &command) {
    std::string text = std::to_string(static_cast<int>(command.kind())) + " [" + command.text() +
                       "] #" + std::to_string(command.number());
    // The target and the prompt are optional, so each is tested before it is dereferenced. A
    // missing one leaves no trace in the line, which tells it apart from one that is present but
    // empty.
    if (command.target())
        text += " target(" + std::to_string(command.target()->number) + "," +
                command.target()->words + ")";
    if (command.prompt())
        text += " prompt[" + *command.prompt() + "]";
    return text;
}

// Pins down where a command ends and a search begins. A keyword followed by words it doesn't take
// is a search, so "more" pages on while "more please" looks for those words.
TEST(ConsoleCommandTest, ReadsEveryAcceptedForm) {
    struct Case {
        std::string message;
        ConsoleCommand command;
    };
    // Some borders worth knowing: 999999 is still a pick but 1000000 is a search, and one trailing
    // dot is dropped while two are not. After "new", the first colon or line break splits target
    // from prompt, so "new acme web: a: b" gives "acme web" and "a: b". With no target the prompt
    // is dropped and the places are listed. Runs of spaces collapse in targets and searches, but a
    // folder name keeps them ("my  tool"). A prompt loses its outer blank space and keeps its
    // inner lines and indentation.
    const std::vector<Case> cases{
        {"", ConsoleCommand::list()},
        {" \n\t\r\n ", ConsoleCommand::list()},
        {"list", ConsoleCommand::list()},
        {"ls", ConsoleCommand::list()},
        {"LIST", ConsoleCommand::list()},
        {"?", ConsoleCommand::list()},
        {"list acme", ConsoleCommand::listIn("acme")},
        {"ls acme", ConsoleCommand::listIn("acme")},
        {"list  Acme   Web", ConsoleCommand::listIn("Acme Web")},
        {"list 3", ConsoleCommand::listIn("3")},
        {"more", ConsoleCommand::more()},
        {"More", ConsoleCommand::more()},
        {"\nmore", ConsoleCommand::more()},
        {"help", ConsoleCommand::help()},
        {"cancel", ConsoleCommand::cancel()},
        {"3", ConsoleCommand::pick(3)},
        {" 3. ", ConsoleCommand::pick(3)},
        {"003", ConsoleCommand::pick(3)},
        {"0", ConsoleCommand::pick(0)},
        {"999999", ConsoleCommand::pick(999999)},
        {"1000000", ConsoleCommand::search("1000000")},
        {"1234567", ConsoleCommand::search("1234567")},
        {"#3", ConsoleCommand::search("#3")},
        {"-3", ConsoleCommand::search("-3")},
        {"+3", ConsoleCommand::search("+3")},
        {"3..", ConsoleCommand::search("3..")},
        {"3  please", ConsoleCommand::search("3 please")},
        {"resume", ConsoleCommand::help()},
        {"resume 3", ConsoleCommand::resume(Target::ofNumber(3))},
        {"resume 3.", ConsoleCommand::resume(Target::ofNumber(3))},
        {"Resume Login  redirect", ConsoleCommand::resume(Target::ofWords("Login redirect"))},
        {"new", ConsoleCommand::newList()},
        {"new:", ConsoleCommand::newList()},
        {"  new  ", ConsoleCommand::newList()},
        {"new: fix the login", ConsoleCommand::newList()},
        {"new\nfix the login", ConsoleCommand::newList()},
        {"new 2", ConsoleCommand::newIn(Target::ofNumber(2), std::nullopt)},
        {"new 2: fix the login", ConsoleCommand::newIn(Target::ofNumber(2), "fix the login")},
        {"new acme: fix the login",
         ConsoleCommand::newIn(Target::ofWords("acme"), "fix the login")},
        {"new acme\nfix the login\nand the logout",
         ConsoleCommand::newIn(Target::ofWords("acme"), "fix the login\nand the logout")},
        {"new acme:", ConsoleCommand::newIn(Target::ofWords("acme"), std::nullopt)},
        {"new acme web: a: b", ConsoleCommand::newIn(Target::ofWords("acme web"), "a: b")},
        {"new  acme   web", ConsoleCommand::newIn(Target::ofWords("acme web"), std::nullopt)},
        {"new\u00A0acme", ConsoleCommand::newIn(Target::ofWords("acme"), std::nullopt)},
        {"NEW acme", ConsoleCommand::newIn(Target::ofWords("acme"), std::nullopt)},
        {"new acme:\n\nfix\n\nit\n\n", ConsoleCommand::newIn(Target::ofWords("acme"), "fix\n\nit")},
        {"new acme:\r\n  fix\r\n    it",
         ConsoleCommand::newIn(Target::ofWords("acme"), "fix\n    it")},
        {"new folder invoice-tool", ConsoleCommand::newFolder("invoice-tool", std::nullopt)},
        {"New Folder invoice-tool: set it up",
         ConsoleCommand::newFolder("invoice-tool", "set it up")},
        {"new folder my  tool", ConsoleCommand::newFolder("my  tool", std::nullopt)},
        {"new folder", ConsoleCommand::newFolder("", std::nullopt)},
        {"new folder: x", ConsoleCommand::newFolder("", "x")},
        {"newer tools", ConsoleCommand::search("newer tools")},
        {"new3", ConsoleCommand::search("new3")},
        {"more please", ConsoleCommand::search("more please")},
        {"help me", ConsoleCommand::search("help me")},
        {"cancel it", ConsoleCommand::search("cancel it")},
        {"? x", ConsoleCommand::search("? x")},
        {"more\nplease", ConsoleCommand::search("more please")},
        {"fix\nthe login", ConsoleCommand::search("fix the login")},
        {"fix\rthe login", ConsoleCommand::search("fix the login")},
        {"3\n4", ConsoleCommand::search("3 4")},
        {"Fix  The\u2028Login", ConsoleCommand::search("Fix The Login")},
    };
    for (const auto &testCase : cases) {
        // Names the message in a failure, since the rows share one assertion and its line number
        // wouldn't tell them apart.
        SCOPED_TRACE("message: " + testCase.message);
        const auto command = ConsoleCommand::parse(testCase.message);
        EXPECT_EQ(command, testCase.command) << describe(command);
    }
}

// Covers the three line endings at once. If "\r\n" counted as two breaks, the prompt would be
// "fix\n\nit" with an empty line in it.
TEST(ConsoleCommandTest, ALoneCarriageReturnEndsALineAndAPairMakesNoExtraOne) {
    // The lone "\r" after "acme:" ends the first line, and the "\r\n" between "fix" and "it"
    // becomes a single "\n".
    EXPECT_EQ(ConsoleCommand::parse("new acme:\rfix\r\nit"),
              ConsoleCommand::newIn(Target::ofWords("acme"), "fix\nit"));
}

// The same words can mean different things for the two kinds of question: "all" ticks each box of
// a checkbox question, but for a single choice it is an ordinary search.
TEST(ConsoleQuestionReplyTest, ReadsAnswersToBothKindsOfQuestion) {
    // Three choices make 1 to 3 valid, so the rows with "4" and "0" fall just outside on either
    // side.
    const auto single = ConsoleQuestionKind::singleChoice(3);
    const auto boxes = ConsoleQuestionKind::checkboxes(5);
    struct Case {
        std::string message;
        ConsoleQuestionKind question;
        ConsoleQuestionReply reply;
    };
    // Ticked numbers come out sorted and without repeats, so "5 3 1 1" gives 1, 3, 5. One number
    // out of range spoils the whole reply, as in "0, 1". A range such as "1-3", or "and" with no
    // number, is no answer and becomes a search. A question with a count of 0 is treated as having
    // one option, so "1" still answers it.
    const std::vector<Case> cases{
        {"cancel", single, ConsoleQuestionReply::cancel()},
        {"Cancel", boxes, ConsoleQuestionReply::cancel()},
        {"2", single, ConsoleQuestionReply::choose(2)},
        {"2.", single, ConsoleQuestionReply::choose(2)},
        {"4", single, ConsoleQuestionReply::outOfRange()},
        {"0", single, ConsoleQuestionReply::outOfRange()},
        {"all", single, ConsoleQuestionReply::other(ConsoleCommand::search("all"))},
        {"1, 3 and 5", boxes, ConsoleQuestionReply::tick({1, 3, 5})},
        {"1,3,5", boxes, ConsoleQuestionReply::tick({1, 3, 5})},
        {"5 3 1 1", boxes, ConsoleQuestionReply::tick({1, 3, 5})},
        {"ALL", boxes, ConsoleQuestionReply::tick({1, 2, 3, 4, 5})},
        {"none", boxes, ConsoleQuestionReply::rejectAll()},
        {"6", boxes, ConsoleQuestionReply::outOfRange()},
        {"0, 1", boxes, ConsoleQuestionReply::outOfRange()},
        {"1-3", boxes, ConsoleQuestionReply::other(ConsoleCommand::search("1-3"))},
        {"and", boxes, ConsoleQuestionReply::other(ConsoleCommand::search("and"))},
        {"list", single, ConsoleQuestionReply::other(ConsoleCommand::list())},
        {"", boxes, ConsoleQuestionReply::other(ConsoleCommand::list())},
        {"1", ConsoleQuestionKind::checkboxes(0), ConsoleQuestionReply::tick({1})},
        {"all", ConsoleQuestionKind::checkboxes(0), ConsoleQuestionReply::tick({1})},
        {"1", ConsoleQuestionKind::singleChoice(0), ConsoleQuestionReply::choose(1)},
        {"new acme\nfix\nit", single,
         ConsoleQuestionReply::other(ConsoleCommand::newIn(Target::ofWords("acme"), "fix\nit"))},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE("message: " + testCase.message);
        EXPECT_EQ(ConsoleQuestionReply::read(testCase.message, testCase.question), testCase.reply);
    }
}

} // namespace
