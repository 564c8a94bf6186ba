/*
 * Turns a phone message into a ConsoleCommand, or into a ConsoleQuestionReply when a startup
 * question is open. The first line that is not blank decides the form: after "new", the lines
 * below it are kept as the prompt, while for other commands the whole message is flattened into
 * one line of single-spaced words before its verb is read. A reply is flattened and tried as an
 * answer first, and what does not fit is parsed from the original message, so a "new" prompt keeps
 * its line breaks there too. Nothing is shared between calls.
 */
#include "CorvaneCore/Console/ConsoleCommand.h"

#include "CorvaneCore/Console/ConsoleText.h"

#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {

namespace {

using namespace ConsoleText;

// Drops a carriage return only when a line feed follows it; a lone one stays in the text.
std::string withoutCarriageReturnPairs(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        result.push_back(text[at]);
    }
    return result;
}

std::string joinedWith(const std::vector<std::string> &pieces, std::string_view separator) {
    std::string result;
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        if (at > 0)
            result.append(separator);
        result.append(pieces[at]);
    }
    return result;
}

struct VerbAndArgument {
    std::string verb;
    std::string argument;
};

// Lowercases only the verb, so the argument keeps its case: "Resume  My App" gives "resume" and
// "My App". A text of one word has an empty argument.
VerbAndArgument splitVerb(std::string_view text) {
    const std::string trimmed = trimmedOfBlanks(text);
    const auto space = firstWhitespace(trimmed);
    if (space == std::string::npos)
        return {unicode::lowercased(trimmed), {}};
    return {unicode::lowercased(trimmed.substr(0, space)),
            trimmedOfBlanks(std::string_view(trimmed).substr(space))};
}

bool isBlankLine(const std::string &line) {
    return trimmedOfBlanks(line).empty();
}

// Joins the text after the colon and the lines below into one prompt. Blank entries go from both
// ends but stay in between, and only the first kept entry is trimmed, so later lines keep their
// indentation: " ", "  fix it", "", "  now" gives "fix it", an empty line and "  now".
std::optional<std::string> firstPrompt(const std::optional<std::string> &inlinePrompt,
                                       const std::vector<std::string> &following) {
    std::vector<std::string> entries;
    if (inlinePrompt)
        entries.push_back(*inlinePrompt);
    entries.insert(entries.end(), following.begin(), following.end());
    auto first = std::find_if_not(entries.begin(), entries.end(), isBlankLine);
    auto last = std::find_if_not(entries.rbegin(), entries.rend(), isBlankLine).base();
    // When every entry is blank, `first` is the end and `last` the beginning, so this must be
    // tested before the range is copied.
    if (first >= last)
        return std::nullopt;
    std::vector<std::string> kept(first, last);
    kept.front() = trimmedOfBlanks(kept.front());
    return joinedWith(kept, "\n");
}

// Takes what follows "new" on its line, already trimmed. The first colon ends the name and later
// ones belong to the prompt: "api: fix: tests" names "api" and prompts "fix: tests".
ConsoleCommand parseNew(std::string_view argument, const std::vector<std::string> &following) {
    std::string named;
    std::optional<std::string> inlinePrompt;
    if (const auto colon = argument.find(':'); colon != std::string_view::npos) {
        named = trimmedOfBlanks(argument.substr(0, colon));
        inlinePrompt = std::string(argument.substr(colon + 1));
    } else {
        named = std::string(argument);
    }
    auto prompt = firstPrompt(inlinePrompt, following);
    auto [verb, rest] = splitVerb(named);
    // "folder" is tested before numbers and words, so "new folder Demo: start" makes a folder
    // "Demo" and never looks for a target called "folder Demo".
    if (verb == "folder")
        return ConsoleCommand::newFolder(rest, std::move(prompt));
    const std::string words = ConsoleCommand::collapsed(named);
    if (words.empty())
        return ConsoleCommand::newList();
    if (auto number = ConsoleCommand::number(words))
        return ConsoleCommand::newIn(ConsoleCommand::Target::ofNumber(*number), std::move(prompt));
    return ConsoleCommand::newIn(ConsoleCommand::Target::ofWords(words), std::move(prompt));
}

// "new" must stand as a word: "new", "NEW:" and "new api" open the form, "newer" does not. The
// length test also keeps `substr(3)` from throwing.
bool opensTheNewForm(std::string_view line) {
    if (line.size() < 3)
        return false;
    const std::string verb = unicode::lowercased(line.substr(0, 3));
    if (verb != "new")
        return false;
    const auto rest = line.substr(3);
    if (rest.empty() || rest.front() == ':')
        return true;
    // Decoded to scalars so that white space of more than one byte also ends the verb.
    const auto scalars = ConsoleText::scalars(rest);
    return isWhitespace(scalars.front());
}

} // namespace

// This factory and those below set only the fields their kind uses. The rest keep their defaults,
// which lets the defaulted comparison treat two commands of equal meaning as equal.
ConsoleCommand ConsoleCommand::listIn(std::string words) {
    ConsoleCommand command(Kind::listIn);
    command.text_ = std::move(words);
    return command;
}

ConsoleCommand ConsoleCommand::pick(int number) {
    ConsoleCommand command(Kind::pick);
    command.number_ = number;
    return command;
}

ConsoleCommand ConsoleCommand::resume(Target target) {
    ConsoleCommand command(Kind::resume);
    command.target_ = std::move(target);
    return command;
}

ConsoleCommand ConsoleCommand::newIn(Target target, std::optional<std::string> prompt) {
    ConsoleCommand command(Kind::newIn);
    command.target_ = std::move(target);
    command.prompt_ = std::move(prompt);
    return command;
}

ConsoleCommand ConsoleCommand::newFolder(std::string name, std::optional<std::string> prompt) {
    ConsoleCommand command(Kind::newFolder);
    command.text_ = std::move(name);
    command.prompt_ = std::move(prompt);
    return command;
}

ConsoleCommand ConsoleCommand::search(std::string words) {
    ConsoleCommand command(Kind::search);
    command.text_ = std::move(words);
    return command;
}

std::optional<int> ConsoleCommand::number(std::string_view text) {
    std::string trimmed = trimmedOfBlanks(text);
    if (!trimmed.empty() && trimmed.back() == '.')
        trimmed.pop_back();
    // Six digits reach at most 999999, so the sum below cannot overflow an int. Zero passes, as in
    // "0", and range checks are left to callers.
    if (trimmed.empty() || trimmed.size() > 6)
        return std::nullopt;
    int value = 0;
    for (char digit : trimmed) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

std::string ConsoleCommand::collapsed(std::string_view text) {
    return joinedWith(words(text), " ");
}

ConsoleCommand ConsoleCommand::parse(std::string_view message) {
    const auto allLines = lines(withoutCarriageReturnPairs(message));
    const auto commandLine = std::find_if_not(allLines.begin(), allLines.end(), isBlankLine);
    if (commandLine == allLines.end())
        return list();
    const std::string line = trimmedOfBlanks(*commandLine);
    const std::vector<std::string> following(commandLine + 1, allLines.end());
    // Tested before the lines are joined, since joining would lose the prompt's line breaks.
    if (opensTheNewForm(line))
        return parseNew(trimmedOfBlanks(std::string_view(line).substr(3)), following);

    std::vector<std::string> pieces{line};
    pieces.insert(pieces.end(), following.begin(), following.end());
    const std::string text = collapsed(joinedWith(pieces, " "));
    const auto [verb, argument] = splitVerb(text);
    if (verb == "list" || verb == "ls")
        return argument.empty() ? list() : listIn(argument);
    // These verbs count only when they stand alone: "help" asks for help, but "more logs" falls
    // through to a search for "more logs".
    if (argument.empty()) {
        if (verb == "?")
            return list();
        if (verb == "more")
            return more();
        if (verb == "help")
            return help();
        if (verb == "cancel")
            return cancel();
    }
    if (verb == "resume") {
        if (argument.empty())
            return help();
        if (auto number = ConsoleCommand::number(argument))
            return resume(Target::ofNumber(*number));
        return resume(Target::ofWords(argument));
    }
    // The whole text must be the number: "3." picks 3, while "3 4" is a search.
    if (auto number = ConsoleCommand::number(text))
        return pick(*number);
    return search(text);
}

ConsoleQuestionReply ConsoleQuestionReply::choose(int choice) {
    ConsoleQuestionReply reply(Kind::choose);
    reply.choice_ = choice;
    return reply;
}

ConsoleQuestionReply ConsoleQuestionReply::tick(std::set<int> boxes) {
    ConsoleQuestionReply reply(Kind::tick);
    reply.boxes_ = std::move(boxes);
    return reply;
}

ConsoleQuestionReply ConsoleQuestionReply::other(ConsoleCommand command) {
    ConsoleQuestionReply reply(Kind::other);
    reply.command_ = std::move(command);
    return reply;
}

// One piece that is neither a number nor "and" rejects the whole text, so "1, 2 and 2" gives {1,
// 2} but "1 or 2" gives nothing. A returned set is never empty, which `read` relies on when it
// takes the smallest and largest.
std::optional<std::set<int>> ConsoleQuestionReply::numberList(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::set<int> numbers;
    bool any = false;
    for (const auto &piece : words(spaced)) {
        if (unicode::lowercased(piece) == "and")
            continue;
        auto number = ConsoleCommand::number(piece);
        if (!number)
            return std::nullopt;
        numbers.insert(*number);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return numbers;
}

ConsoleQuestionReply ConsoleQuestionReply::read(std::string_view message,
                                                ConsoleQuestionKind question) {
    const std::string text =
        ConsoleCommand::collapsed(joinedWith(lines(withoutCarriageReturnPairs(message)), " "));
    const std::string lower = unicode::lowercased(text);
    if (lower == "cancel")
        return cancel();
    // A count below one is treated as one, so the range 1 to `top` is never empty.
    const int top = std::max(question.count, 1);
    if (question.kind == ConsoleQuestionKind::Kind::checkboxes) {
        if (lower == "all") {
            std::set<int> every;
            for (int box = 1; box <= top; ++box)
                every.insert(box);
            return tick(std::move(every));
        }
        if (lower == "none")
            return rejectAll();
        auto list = numberList(text);
        if (!list)
            return other(ConsoleCommand::parse(message));
        // The set is sorted, so its two ends bound every number. With three boxes, "2 and 5" is
        // out of range as a whole and box 2 is not ticked.
        if (*list->begin() < 1 || *list->rbegin() > top)
            return outOfRange();
        return tick(std::move(*list));
    }
    // "all", "none" and lists have no special meaning for a single choice: "1 and 2" is no number
    // and goes on to the command parser. A bare number outside the range is reported as such and
    // does not become a pick.
    if (auto number = ConsoleCommand::number(text))
        return *number >= 1 && *number <= top ? choose(*number) : outOfRange();
    return other(ConsoleCommand::parse(message));
}

} // namespace corvane::core
