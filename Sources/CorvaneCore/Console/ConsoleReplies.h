/*
 * Shapes the console's answers as text: a caller describes what happened with plain values and
 * gets back a finished string. For lists it fills ConsoleRow entries and passes them on with a
 * start number, a flag for further entries and, in some calls, a Footer that selects the closing
 * hint. A startup question travels as a Question, whose kind also selects the wording of the
 * answer help. Replies without a variable part are constants, the others are functions, and no
 * state is shared between calls.
 */
#pragma once

#include "CorvaneCore/Console/ConsoleCommand.h"
#include "CorvaneCore/Console/ConsoleListing.h"
#include "CorvaneCore/Console/ConsolePlace.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One numbered entry of a list reply.
struct ConsoleRow {
    std::optional<ConsoleSection> section;
    std::string label;
    std::optional<std::string> detail;

    // The name, then " · " and the projects, then " (folder gone)" when it is.
    static ConsoleRow session(const std::string &name, const std::vector<std::string> &projects,
                              std::optional<std::string> detail, bool folderGone,
                              std::optional<ConsoleSection> section);
    // The place's label, kept literal.
    static ConsoleRow place(const ConsolePlace &place, std::optional<ConsoleSection> section);

    // A row without a detail differs from a row whose detail is an empty string, because an absent
    // optional never equals a present one.
    bool operator==(const ConsoleRow &) const = default;
};

// "a", "a and b", "a, b and c".
namespace ListWords {
std::string joined(const std::vector<std::string> &words);
}

// The wording of every reply the phone console gives: Markdown that the agent's phone app
// shows. Callers pass every name, title and word from the user or the index through
// `literal`, and every path through `displayPath` and `literalPath`, before handing it in.
// Pure functions.
namespace ConsoleReplies {

// Text rules.
std::string literal(std::string_view text);
bool startsABlock(std::string_view text);
std::string literalPath(std::string_view path);
std::string displayPath(std::string_view path, std::string_view home);
std::string titled(std::string_view title);
std::string sentence(std::string_view reason);
// Separate from ListWords::joined, which takes a whole list: inside this namespace an unqualified
// `joined` means this one.
std::string joined(std::string_view first, std::string_view second);

// The closing hint of a list reply.
struct Footer {
    enum class Kind { sessions, startPlaces, listPlaces };
    // With these defaults a plain `Footer{}` equals `Footer::sessions()`.
    Kind kind = Kind::sessions;
    // Filled, like `withPrompt`, by `startPlaces` alone; the other two factories leave it empty,
    // so it says nothing for their kinds.
    std::string parentFolder;
    bool withPrompt = false;

    static Footer sessions() { return {Kind::sessions, {}, false}; }
    // The braces fill the fields by position, so the order kind, parentFolder, withPrompt must be
    // kept here and in the other factories.
    static Footer startPlaces(std::string parentFolder, bool withPrompt) {
        return {Kind::startPlaces, std::move(parentFolder), withPrompt};
    }
    static Footer listPlaces() { return {Kind::listPlaces, {}, false}; }

    std::string text(bool hasMore) const;
    bool operator==(const Footer &) const = default;
};

// The rows carry no number and no sign of what follows them, so `numberedFrom` and `hasMore` have
// to come from whoever cut the page out of the full list.
std::string page(const std::optional<std::string> &title, const std::vector<ConsoleRow> &rows,
                 int numberedFrom, bool hasMore, const Footer &footer);

// Lists, searches, places, numbers and help.
std::string list(const std::vector<ConsoleRow> &rows, int numberedFrom, bool hasMore);
std::string listIn(std::string_view name, const std::vector<ConsoleRow> &rows, int numberedFrom,
                   bool hasMore);
std::string search(std::string_view words, const std::vector<ConsoleRow> &rows, int numberedFrom,
                   bool hasMore);
// Takes the folder and the prompt flag that `Footer::startPlaces` holds, in place of a ready
// Footer.
std::string newList(const std::vector<ConsoleRow> &rows, int numberedFrom, bool hasMore,
                    std::string_view parentFolder, bool withPrompt);
// The caller picks the footer, since Kind has two hints for places: one for starting and one for
// listing.
std::string places(std::string_view words, bool isNear, const std::vector<ConsoleRow> &rows,
                   int numberedFrom, bool hasMore, const Footer &footer);
std::string nothingCalled(std::string_view words, const Footer &footer);
std::string listingIsOld(std::string_view list);
// `number` is signed and `shown` is not: comparing them directly would, on a 64-bit platform, turn
// -1 into a huge value, so the sign needs its own test.
std::string noSuchNumber(long long number, std::size_t shown);
std::string help(std::string_view parentFolder);
// The views in this header point at string literals, which live as long as the program, so they
// can be kept without a copy.
inline constexpr std::string_view nothingMore = "That's all of the last list.";
inline constexpr std::string_view nothingToCancel = "Nothing is waiting to be cancelled.";
// The quoted word is one the reader may type back, so it must stay in step with the command that
// the console accepts.
inline constexpr std::string_view sessionGone =
    "That session isn't there any more. \"list\" shows what is there now.";

// Resuming.
inline constexpr std::string_view alreadyRunningUnnamed =
    "Already running, in your Code list under the name it already had.";
inline constexpr std::string_view alreadyRunningNotInCodeList =
    "Already running, but it isn't in your Code list right now.";
inline constexpr std::string_view resumingUnderItsName =
    "Starting. It should be back in your Code list in a moment, under the name it already had.";
inline constexpr std::string_view resumingInNewEntry =
    "Starting. It should be in your Code list in a moment.";
std::string alreadyRunning(std::string_view name);
// Three views in a row: swapped arguments still compile and would put the folder where the title
// belongs.
std::string resumed(std::string_view title, std::string_view folder, std::string_view name);
std::string resumedUnderItsName(std::string_view title, std::string_view folder);
std::string resumedInNewEntry(std::string_view title, std::string_view folder);
std::string resuming(std::string_view name);
std::string runningOutsideCorvane(std::string_view title);
std::string cannotResume(std::string_view title, std::string_view reason);
std::string folderGone(std::string_view title);
std::string notAnswering(std::string_view machine);
std::string resumeFailed(std::string_view title, std::string_view reason);

// Starting.
enum class PromptFate { sent, waiting, failed };
inline constexpr std::string_view projectGone =
    "That project isn't there any more. \"new\" lists where a session can start.";
std::string place(std::string_view folder, const std::optional<std::string> &project);
// PromptFate has no value for "no prompt", so that case is the absent optional, apart from a
// prompt that failed.
std::string started(std::string_view place, std::optional<PromptFate> prompt);
// Only whether there is a prompt is passed, not its fate. The two flags sit side by side, so a
// swap compiles unnoticed.
std::string starting(std::string_view place, bool hasPrompt, bool screenUnseen);
std::string couldNotStop(std::string_view place);
std::string notUpInTime(std::string_view place);
std::string projectHasNoFolders(std::string_view project);
std::string folderDidNotAnswer(std::string_view folder);
std::string folderMissing(std::string_view folder);
std::string machineNotConnected(std::string_view machine);
std::string notAPlace(long long number);
std::string folderExists(std::string_view name, std::string_view parent);
std::string madeFolder(std::string_view name, std::string_view parent);
std::string folderNotMade(std::string_view name, std::string_view parent, std::string_view reason);
std::string startFailed(std::string_view place, std::string_view reason);
std::string endedAtStart(std::string_view place);

// A startup question as relayed to the phone.
struct Question {
    struct Box {
        std::string label;
        bool ticked = false;
        bool operator==(const Box &) const = default;
    };
    std::string folder;
    std::string words;
    // The choice labels, for a question of one choice.
    std::optional<std::vector<std::string>> choices;
    // The boxes, for a question of boxes to tick.
    std::optional<std::vector<Box>> boxes;

    // Worked out from the fields on each call instead of being stored, so it cannot go stale. The
    // type itself allows both `choices` and `boxes` to be set, or neither; whoever fills it has to
    // keep to one.
    ConsoleQuestionKind kind() const;
    // Ticks count too: the same screen with one box changed from unticked to ticked is a different
    // question.
    bool operator==(const Question &) const = default;
};

// Startup questions.
inline constexpr std::string_view rejectedAll = "Rejected all of them.";
// Ends in a colon, so the text of the new question has to follow it; `screenChanged` below is
// complete by itself.
inline constexpr std::string_view questionChanged =
    "The screen changed before the answer was pressed. Here is what it asks now:";
inline constexpr std::string_view screenChanged =
    "The screen changed before the answer was pressed, so nothing more was.";
// "This" points at the waiting question, which therefore has to be shown along with the sentence.
inline constexpr std::string_view questionCameUp =
    "That wasn't done: a session you started is waiting on this first.";
inline constexpr std::string_view nothingToPress =
    "Nothing on that screen can be answered from here. Reply \"cancel\" to stop it, or answer "
    "it at the computer.";
std::string question(const Question &question);
// Needs the kind only, so the help is the same for all questions of one kind, whatever their
// labels.
std::string answerHelp(ConsoleQuestionKind kind);
std::string notAChoice(ConsoleQuestionKind kind);
std::string answered(std::string_view label);
std::string enabled(const std::vector<std::string> &labels);
std::string cancelled(std::string_view place);
std::string questionTimedOut(std::string_view place);
std::string questionAbandoned(std::string_view place);
std::string couldNotPress(std::string_view reason);
std::string waitingAtTheMac(std::string_view place, std::string_view screen);

} // namespace ConsoleReplies
} // namespace corvane::core
