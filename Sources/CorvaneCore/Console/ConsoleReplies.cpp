/*
 * Builds the console's reply texts from names, rows and reasons, and keeps no state between calls.
 * The helpers at the top protect text from being read as Markdown, shorten paths and close
 * sentences; page() lays out the numbered lists for the functions that show rows. Most of the
 * others put one sentence together from their arguments, which go in as given unless a helper is
 * applied. Callers therefore decide whether a name has to be passed through literal() first.
 */
#include "CorvaneCore/Console/ConsoleReplies.h"

#include "CorvaneCore/Console/ConsoleText.h"

#include <algorithm>

namespace corvane::core {

namespace {

// Any one of these anywhere in a text makes literal() put it in a code span.
constexpr std::string_view markdownMarks = "\\`*_~[]<>|&";

bool holdsAMark(std::string_view text) {
    return text.find_first_of(markdownMarks) != std::string_view::npos;
}

bool holdsALineBreak(std::string_view text) {
    // Decoded to scalars first, because some line breaks take several bytes in UTF-8.
    const auto scalars = ConsoleText::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(), ConsoleText::isLineBreak);
}

std::string joinedLines(const std::vector<std::string> &lines) {
    std::string result;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (at > 0)
            result.push_back('\n');
        result.append(lines[at]);
    }
    return result;
}

std::string str(std::string_view text) {
    return std::string(text);
}

} // namespace

// Two projects and a missing folder give "login · api, web (folder gone)". The name, projects and
// detail are used as passed, whereas place() below applies literal() to its label itself.
ConsoleRow ConsoleRow::session(const std::string &name, const std::vector<std::string> &projects,
                               std::optional<std::string> detail, bool folderGone,
                               std::optional<ConsoleSection> section) {
    std::string label = name;
    if (!projects.empty()) {
        label += " \u00B7 ";
        for (std::size_t at = 0; at < projects.size(); ++at)
            label += (at > 0 ? ", " : "") + projects[at];
    }
    if (folderGone)
        label += " (folder gone)";
    return {section, std::move(label), std::move(detail)};
}

ConsoleRow ConsoleRow::place(const ConsolePlace &place, std::optional<ConsoleSection> section) {
    return {section, ConsoleReplies::literal(place.label()), std::nullopt};
}

// Gives "a", "a and b" or "a, b and c", with no comma before the "and".
std::string ListWords::joined(const std::vector<std::string> &words) {
    if (words.empty())
        return {};
    std::string result = words.front();
    for (std::size_t at = 1; at < words.size(); ++at)
        result += (at + 1 == words.size() ? " and " : ", ") + words[at];
    return result;
}

namespace ConsoleReplies {

// Plain text is returned untouched. Text that Markdown could interpret becomes a code span whose
// fence is one backtick longer than the longest run inside, since a run of equal length would
// close the span early: a longest run of two needs a fence of three.
std::string literal(std::string_view text) {
    if (text.empty() || (!holdsAMark(text) && !startsABlock(text)))
        return str(text);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char character : text) {
        // Any other character resets the run, so only adjacent backticks add up.
        run = character == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    // A backtick at either edge would merge with the fence, so a space separates them; Markdown
    // strips one such space from each side when it shows the span.
    const std::string gap = text.front() == '`' || text.back() == '`' ? " " : "";
    return fence + gap + str(text) + gap + fence;
}

// Tells whether Markdown could take the start of the text for a heading, list or underline. It is
// stricter than Markdown, asking for no space after the mark, so "-x" counts as well.
bool startsABlock(std::string_view text) {
    if (text.empty())
        return false;
    if (std::string_view("#-+=").find(text.front()) != std::string_view::npos)
        return true;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // One to nine digits and then a dot or bracket make an ordered list item, nine being
    // Markdown's own limit. So "12. notes" counts, but "2024 plan" does not.
    return digits >= 1 && digits <= 9 && digits < text.size() &&
           (text[digits] == '.' || text[digits] == ')');
}

std::string literalPath(std::string_view path) {
    // The leading tilde of a home path is left out of the test, or every such path would be
    // fenced. So "~/api" stays plain, while "~/my_app" is fenced as a whole because of its
    // underscore.
    const std::string_view body = !path.empty() && path.front() == '~' ? path.substr(1) : path;
    if (holdsAMark(body) || startsABlock(path))
        return literal(path);
    return str(path);
}

std::string displayPath(std::string_view path, std::string_view home) {
    // With the slash removed, both spellings of the home folder compare alike. A home of "/"
    // becomes empty, and paths are then shown in full.
    if (!home.empty() && home.back() == '/')
        home.remove_suffix(1);
    if (home.empty())
        return str(path);
    if (path == home)
        return "~";
    // The slash test keeps a longer sibling name from matching: with the home "/home/dev",
    // "/home/dev/api" becomes "~/api", but "/home/device" stays as it is.
    if (path.size() > home.size() && path.substr(0, home.size()) == home &&
        path[home.size()] == '/')
        return "~" + str(path.substr(home.size()));
    return str(path);
}

std::string titled(std::string_view title) {
    // A title that starts with a backtick is taken as already fenced by literal(), so it gets no
    // quotes around it.
    if (!title.empty() && title.front() == '`')
        return str(title);
    return "'" + str(title) + "'";
}

// Makes a reason usable as the last sentence of a reply: "No route" becomes "No route.", and one
// that already ends in closing punctuation keeps it. A blank reason gives an empty string, not a
// lone full stop.
std::string sentence(std::string_view reason) {
    std::string text = ConsoleText::trimmedOfWhitespace(reason);
    if (text.empty())
        return text;
    const bool closed =
        text.back() == '.' || text.back() == '?' || text.back() == '!' || text.ends_with("\u2026");
    if (!closed)
        text.push_back('.');
    return text;
}

std::string joined(std::string_view first, std::string_view second) {
    // A second part with several lines starts on a line of its own, so that its first line stays
    // aligned with the rest.
    return str(first) + (holdsALineBreak(second) ? "\n" : " ") + str(second);
}

std::string Footer::text(bool hasMore) const {
    // The words "next ten" repeat ConsoleListing::pageSize, here and in help(), and have to change
    // together with it.
    const std::string more = hasMore ? " \"more\" shows the next ten." : "";
    const std::string newFolder =
        " \"new folder\" and a name makes a folder in " + parentFolder + " and starts there.";
    switch (kind) {
    case Kind::sessions:
        return "A number resumes it." + more + " \"new\" starts a session. Other words search.";
    case Kind::listPlaces:
        return "A number lists its sessions." + more;
    case Kind::startPlaces:
        return (withPrompt ? "A number starts a session there, with your prompt."
                           : "A number starts a session there.") +
               more + newFolder;
    }
    return {};
}

// Lays out an optional title, the rows with their section headings, and the footer. The number
// printed must be the one that ConsoleListing::lookup resolves, so numberedFrom has to be the
// page's first position plus one: 11 for the page from 10 to 20.
std::string page(const std::optional<std::string> &title, const std::vector<ConsoleRow> &rows,
                 int numberedFrom, bool hasMore, const Footer &footer) {
    std::vector<std::string> lines;
    if (title)
        lines.push_back(*title);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const auto &row = rows[at];
        // A heading appears where the section differs from the row before, so rows have to arrive
        // grouped. The first row of a page repeats its heading even when the section began on the
        // page before.
        if (row.section && (at == 0 || rows[at - 1].section != row.section))
            lines.push_back(str(corvane::core::title(*row.section)));
        std::string line = std::to_string(numberedFrom + static_cast<int>(at)) + ". " + row.label;
        if (row.detail)
            line += " \u2014 " + *row.detail;
        lines.push_back(std::move(line));
    }
    lines.push_back(footer.text(hasMore));
    return joinedLines(lines);
}

std::string list(const std::vector<ConsoleRow> &rows, int numberedFrom, bool hasMore) {
    // An empty list gets a sentence with a next step in place of a page, as a footer about picking
    // numbers would have nothing to refer to. The other list functions do likewise.
    if (rows.empty())
        return "Nothing is running, and nothing is recent. \"new\" starts a session.";
    return page(std::nullopt, rows, numberedFrom, hasMore, Footer::sessions());
}

std::string listIn(std::string_view name, const std::vector<ConsoleRow> &rows, int numberedFrom,
                   bool hasMore) {
    if (rows.empty())
        return str(name) + " has no sessions yet. \"new " + str(name) + "\" starts one there.";
    // The name serves as the page's title here and, in the empty reply, as part of a command that
    // the user can type back.
    return page(str(name), rows, numberedFrom, hasMore, Footer::sessions());
}

std::string search(std::string_view words, const std::vector<ConsoleRow> &rows, int numberedFrom,
                   bool hasMore) {
    if (rows.empty())
        return "No session matches \"" + str(words) + "\". \"list\" shows what is recent.";
    return page("Sessions matching \"" + str(words) + "\":", rows, numberedFrom, hasMore,
                Footer::sessions());
}

std::string newList(const std::vector<ConsoleRow> &rows, int numberedFrom, bool hasMore,
                    std::string_view parentFolder, bool withPrompt) {
    if (rows.empty())
        return "There's nowhere to start yet. \"new folder\" and a name makes a folder in " +
               str(parentFolder) + " and starts there.";
    return page(std::nullopt, rows, numberedFrom, hasMore,
                Footer::startPlaces(str(parentFolder), withPrompt));
}

std::string places(std::string_view words, bool isNear, const std::vector<ConsoleRow> &rows,
                   int numberedFrom, bool hasMore, const Footer &footer) {
    // The title separates the two outcomes of ConsolePlaceMatch that need a choice: near matches
    // and several exact ones.
    const std::string title = isNear ? "Nothing is called \"" + str(words) + "\". These come close:"
                                     : "Several are called \"" + str(words) + "\":";
    return page(title, rows, numberedFrom, hasMore, footer);
}

std::string nothingCalled(std::string_view words, const Footer &footer) {
    const std::string start = "No project or folder is called \"" + str(words) + "\". ";
    // The footer is not printed; its kind only tells whether the user was starting a session or
    // listing them, and so which command to suggest.
    if (footer.kind == Footer::Kind::startPlaces)
        return start + "\"new\" lists where a session can start.";
    return start + "\"list\" shows what is recent.";
}

std::string listingIsOld(std::string_view list) {
    return "That list is old. Here it is again:\n" + str(list);
}

std::string noSuchNumber(long long number, std::size_t shown) {
    // Without rows there is no highest number to name. Otherwise 12 after one full page reads
    // "There's no 12 in the last list, which went up to 10."
    if (shown == 0)
        return "The last list had nothing in it. \"list\" shows what is there now.";
    return "There's no " + std::to_string(number) + " in the last list, which went up to " +
           std::to_string(shown) + ".";
}

std::string help(std::string_view parentFolder) {
    return joinedLines({
        "Write to Corvane:",
        "list \u2014 what is running, then what is recent",
        "list acme \u2014 the sessions of a project or a folder",
        "3 \u2014 resume number 3 of the last list",
        "resume login redirect \u2014 resume the one session that matches",
        "new \u2014 where a session can start",
        "new acme: fix the login \u2014 start a session there, with a first prompt",
        "new folder invoice-tool \u2014 make a folder in " + str(parentFolder) + " and start there",
        "more \u2014 the next ten of the last list",
        "Other words search your sessions.",
    });
}

std::string alreadyRunning(std::string_view name) {
    return "Already running. It's '" + str(name) + "' in your Code list.";
}

std::string resumed(std::string_view title, std::string_view folder, std::string_view name) {
    return "Resumed " + titled(title) + " (" + str(folder) + "). It's back in your Code list as '" +
           str(name) + "'.";
}

std::string resumedUnderItsName(std::string_view title, std::string_view folder) {
    return "Resumed " + titled(title) + " (" + str(folder) +
           "). It's back in your Code list under the name it already had.";
}

std::string resumedInNewEntry(std::string_view title, std::string_view folder) {
    return "Resumed " + titled(title) + " (" + str(folder) + "). It's in your Code list now.";
}

std::string resuming(std::string_view name) {
    return "Starting. It should be back in your Code list in a moment, as '" + str(name) + "'.";
}

std::string runningOutsideCorvane(std::string_view title) {
    return titled(title) +
           " is running in a terminal Corvane didn't start. Continue it there, or from its own "
           "entry in your Code list.";
}

std::string cannotResume(std::string_view title, std::string_view reason) {
    return titled(title) + " can't be resumed. " + sentence(reason);
}

std::string folderGone(std::string_view title) {
    return "The folder of " + titled(title) +
           " is gone. Locate Folder\u2026 or Resume in Another Folder\u2026 is at the computer.";
}

std::string notAnswering(std::string_view machine) {
    return str(machine) + " isn't answering.";
}

std::string resumeFailed(std::string_view title, std::string_view reason) {
    return "Couldn't resume " + titled(title) + ". " + sentence(reason);
}

// The result already begins with "in", as started() and starting() expect after their verb.
// Functions such as couldNotStop() and cancelled() write that word themselves and need the bare
// place.
std::string place(std::string_view folder, const std::optional<std::string> &project) {
    if (project)
        return "in " + *project + ", in " + str(folder);
    return "in " + str(folder);
}

// The opening is left without a full stop so that each outcome can finish the sentence; no fate at
// all means that no prompt was given.
std::string started(std::string_view place, std::optional<PromptFate> prompt) {
    std::string text = "Started " + str(place) + ". It's in your Code list now";
    if (!prompt)
        return text + ".";
    switch (*prompt) {
    case PromptFate::sent:
        return text + ", working on your prompt.";
    case PromptFate::waiting:
        return text + ", and your prompt goes in as soon as it's ready.";
    case PromptFate::failed:
        return text + ", but your prompt couldn't be typed into it. Write it there.";
    }
    return text;
}

std::string starting(std::string_view place, bool hasPrompt, bool screenUnseen) {
    std::string text = "Starting " + str(place) + ". It should be in your Code list in a moment";
    // Both endings close the sentence, so the remark about the screen can follow as one of its
    // own.
    text += hasPrompt ? ", and your prompt goes in once it's up." : ".";
    if (screenUnseen)
        text += " Its screen can't be read from here, so if Claude Code asks something first, it "
                "waits at the computer.";
    return text;
}

std::string couldNotStop(std::string_view place) {
    return "The launch in " + str(place) +
           " couldn't be stopped from here, so it's still waiting at the computer.";
}

std::string notUpInTime(std::string_view place) {
    return "The session starting in " + str(place) +
           " wasn't up after ten minutes, so it was stopped.";
}

std::string projectHasNoFolders(std::string_view project) {
    return str(project) +
           " has no folders yet. Start with \"new\" and a folder's name, and add it to " +
           str(project) + " at the computer.";
}

std::string folderDidNotAnswer(std::string_view folder) {
    return str(folder) + " didn't answer, so nothing was started.";
}

std::string folderMissing(std::string_view folder) {
    return str(folder) + " isn't there any more, so nothing was started.";
}

std::string machineNotConnected(std::string_view machine) {
    return str(machine) + " isn't connected, so nothing was started there.";
}

std::string notAPlace(long long number) {
    return "Number " + std::to_string(number) +
           " of the last list is a session, not a place to start. \"new\" lists where a session "
           "can start.";
}

std::string folderExists(std::string_view name, std::string_view parent) {
    return str(name) + " already exists in " + str(parent) + ". Use \"new " + str(name) + "\".";
}

std::string madeFolder(std::string_view name, std::string_view parent) {
    return "Made " + str(name) + " in " + str(parent) + ".";
}

std::string folderNotMade(std::string_view name, std::string_view parent, std::string_view reason) {
    return "Couldn't make " + str(name) + " in " + str(parent) + ". " + sentence(reason);
}

std::string startFailed(std::string_view place, std::string_view reason) {
    return "Couldn't start a session in " + str(place) + ". " + sentence(reason);
}

std::string endedAtStart(std::string_view place) {
    return "The session in " + str(place) +
           " ended as soon as it started. Its tab at the computer says why.";
}

// Boxes win when both lists are set, in the same order that question() uses, so the count agrees
// with the numbers shown. With neither list, the count is zero.
ConsoleQuestionKind Question::kind() const {
    if (boxes)
        return ConsoleQuestionKind::checkboxes(static_cast<int>(boxes->size()));
    return ConsoleQuestionKind::singleChoice(choices ? static_cast<int>(choices->size()) : 0);
}

std::string question(const Question &question) {
    std::vector<std::string> lines{"Claude Code asks before starting in " + question.folder + ":"};
    std::vector<std::string> words;
    // Each line is protected separately, because startsABlock() looks only at the beginning of the
    // text it is given.
    for (const auto &line : ConsoleText::lines(question.words))
        words.push_back(literal(line));
    // The quotes go outside any code span and are added after the lines are made literal. A single
    // line is both front and back and gets both; there has to be at least one line here.
    words.front() = "\"" + words.front();
    words.back() += "\"";
    lines.insert(lines.end(), words.begin(), words.end());
    // Numbering starts at 1 for boxes and choices alike, matching the range that notAChoice()
    // states.
    int number = 1;
    if (question.boxes) {
        for (const auto &box : *question.boxes)
            lines.push_back(std::to_string(number++) + ". [" + (box.ticked ? "\u2714" : " ") +
                            "] " + literal(box.label));
    } else if (question.choices) {
        for (const auto &choice : *question.choices)
            lines.push_back(std::to_string(number++) + ". " + literal(choice));
    }
    lines.push_back(answerHelp(question.kind()));
    return joinedLines(lines);
}

std::string answerHelp(ConsoleQuestionKind kind) {
    if (kind.kind == ConsoleQuestionKind::Kind::checkboxes)
        return "Reply with the numbers to enable (such as \"1\"), \"all\", \"none\", or "
               "\"cancel\".";
    return "Reply with a number, or \"cancel\".";
}

std::string notAChoice(ConsoleQuestionKind kind) {
    const std::string n = std::to_string(kind.count);
    // Below two entries, a range would read "from 1 to 1", so the reply names the single number
    // instead.
    if (kind.kind == ConsoleQuestionKind::Kind::checkboxes)
        return kind.count < 2 ? "Reply with 1 to enable it, \"all\", \"none\", or \"cancel\"."
                              : "Reply with the numbers to enable, from 1 to " + n +
                                    ", \"all\", \"none\", or \"cancel\".";
    return kind.count < 2 ? "Reply with 1, or \"cancel\"."
                          : "Reply with a number from 1 to " + n + ", or \"cancel\".";
}

std::string answered(std::string_view label) {
    return "Answered '" + str(label) + "'.";
}

std::string enabled(const std::vector<std::string> &labels) {
    if (labels.empty())
        return "Enabled none of them.";
    return "Enabled " + ListWords::joined(labels) + ".";
}

std::string cancelled(std::string_view place) {
    return "Cancelled. Nothing was started in " + str(place) + ".";
}

std::string questionTimedOut(std::string_view place) {
    return "The question in " + str(place) +
           " waited ten minutes, so that launch was stopped. Nothing was pressed.";
}

std::string questionAbandoned(std::string_view place) {
    return "Stopped the launch in " + str(place) +
           " that was waiting on a question. Nothing was pressed.";
}

std::string couldNotPress(std::string_view reason) {
    // The reason is closed as a sentence first, so that the assurance after it stands apart.
    return "Couldn't press that: " + sentence(reason) + " Nothing more was pressed.";
}

// Quotes the end of a terminal screen. The text is split at line feeds, blank lines at both ends
// are dropped, the last twenty lines are kept, and each is made literal between the heading and
// the hint on cancelling.
std::string waitingAtTheMac(std::string_view place, std::string_view screen) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto lineFeed = screen.find('\n', start);
        // Without another line feed the rest of the text is the last line, so even an empty screen
        // gives one line, an empty one.
        std::string line(screen.substr(
            start, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - start));
        // Carriage returns are removed wherever they stand in the line, not only before the line
        // feed.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        lines.push_back(std::move(line));
        if (lineFeed == std::string_view::npos)
            break;
        start = lineFeed + 1;
    }
    auto isEmpty = [](const std::string &line) {
        return ConsoleText::trimmedOfBlanks(line).empty();
    };
    auto first = std::find_if_not(lines.begin(), lines.end(), isEmpty);
    // The base of the reverse iterator points one past the last line with content, which is the
    // end that assign() needs. Blank lines between the two ends are kept.
    auto last = std::find_if_not(lines.rbegin(), lines.rend(), isEmpty).base();
    std::vector<std::string> kept;
    // On a screen of blank lines, first is the end and last is the beginning, so the range would
    // run backwards; nothing is kept then.
    if (first < last)
        kept.assign(first, last);
    // Cut after the blank ends are gone, so that they do not use up the twenty: of 27 lines, the
    // first 7 are dropped.
    if (kept.size() > 20)
        kept.erase(kept.begin(), kept.end() - 20);
    std::vector<std::string> reply{"It's waiting at the computer, in " + str(place) + ":"};
    for (const auto &line : kept)
        reply.push_back(literal(ConsoleText::trimmedAtEnd(line)));
    reply.push_back("Reply \"cancel\" to stop it.");
    return joinedLines(reply);
}

} // namespace ConsoleReplies
} // namespace corvane::core
