/*
 * Turns the plain text of a terminal screen into a StartupMenu, or nothing as soon as one part of
 * the expected layout is off. read works from the bottom up: the footer decides the kind, the
 * nearest rule above it bounds the menu, and the last blank line in between parts the question
 * from the options. The option lines then go to singleChoice or checkboxes, which check alignment
 * and labels and build the result. The StartupMenu methods let a caller find the cursor, compare
 * two readings of one menu and turn it into a console question.
 */
#include "CorvaneCore/Console/StartupQuestionScreen.h"

#include "CorvaneCore/Console/ConsoleText.h"

#include <algorithm>
#include <set>

namespace corvane::core {

namespace {

constexpr std::string_view rule = "\u2500";
// The closing space belongs to both box marks, so a bracket pair with text directly after it is
// not a box.
constexpr std::string_view tickedBox = "[\u2714] ";
constexpr std::string_view emptyBox = "[ ] ";
// Counted in characters, not bytes: the rule character takes three bytes in UTF-8, so the shortest
// rule is 30 bytes long.
constexpr std::size_t shortestRule = 10;
// The single-choice footer up to the word that says what Escape does.
constexpr std::string_view singleChoicePrefix = "Enter to confirm \u00B7 Esc to ";
constexpr std::string_view lowerCaseSingleChoicePrefix = "enter to confirm \u00B7 esc to ";
constexpr std::string_view checkboxesFooter = "Space to select \u00B7 Esc to reject all";
constexpr std::string_view lowerCaseCheckboxesFooter = "space to select \u00B7 esc to reject all";

struct Line {
    bool isCursor = false;
    // Characters before the text: indentation, the cursor mark and the spaces after it.
    std::size_t column = 0;
    std::string text;
};

struct Box {
    bool ticked = false;
    std::string label;
};

// Splits off indentation and cursor mark so that lines with and without the mark can be compared
// by column. Only plain spaces count as indentation.
Line lineOf(std::string_view text) {
    std::size_t spaces = 0;
    while (spaces < text.size() && text[spaces] == ' ')
        ++spaces;
    if (spaces == text.size())
        return {false, spaces, {}};
    if (text.substr(spaces).starts_with(StartupQuestionScreen::cursorMark)) {
        std::size_t at = spaces + StartupQuestionScreen::cursorMark.size();
        std::size_t after = 0;
        while (at < text.size() && text[at] == ' ') {
            ++at;
            ++after;
        }
        // The mark counts as one column although it is three bytes long. A mark, one space and
        // "Yes" give column 0 + 1 + 1 = 2, the same as "No" after two spaces.
        return {true, spaces + 1 + after, std::string(text.substr(at))};
    }
    return {false, spaces, std::string(text.substr(spaces))};
}

std::optional<Box> boxOf(std::string_view text) {
    if (text.starts_with(tickedBox))
        return Box{true, ConsoleText::trimmedOfBlanks(text.substr(tickedBox.size()))};
    if (text.starts_with(emptyBox))
        return Box{false, ConsoleText::trimmedOfBlanks(text.substr(emptyBox.size()))};
    return std::nullopt;
}

bool isRule(std::string_view line) {
    const std::string trimmed = ConsoleText::trimmedOfBlanks(line);
    // The length must be a whole number of rule characters, so the loop below compares full
    // characters and never a cut one.
    if (trimmed.empty() || trimmed.size() % rule.size() != 0 ||
        trimmed.size() / rule.size() < shortestRule)
        return false;
    for (std::size_t at = 0; at < trimmed.size(); at += rule.size()) {
        if (std::string_view(trimmed).substr(at, rule.size()) != rule)
            return false;
    }
    return true;
}

// Keeps the indentation, which lineOf needs, but cuts white space at line ends, so a row of spaces
// becomes the empty string that read looks for as a separator.
std::vector<std::string> screenLines(std::string_view screen) {
    std::string text(screen);
    // Every carriage return goes, not only those before a line feed.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto lineFeed = text.find('\n', start);
        lines.push_back(ConsoleText::trimmedAtEnd(std::string_view(text).substr(
            start, lineFeed == std::string::npos ? std::string::npos : lineFeed - start)));
        if (lineFeed == std::string::npos)
            break;
        start = lineFeed + 1;
    }
    // Unused rows at the bottom of the terminal would otherwise stand where read expects the
    // footer.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Refuses the whole menu if one line does not fit, such as a wrapped line with another
// indentation. Labels must be unique because an answer names its choice by label alone.
std::optional<StartupMenu> singleChoice(std::string words, const std::vector<Line> &lines) {
    if (lines.size() < 2)
        return std::nullopt;
    std::set<std::string> texts;
    StartupMenu menu{StartupMenu::Kind::singleChoice, std::move(words), {}, std::nullopt};
    for (const auto &line : lines) {
        if (line.text.empty() || boxOf(line.text) || line.column != lines.front().column ||
            !texts.insert(line.text).second)
            return std::nullopt;
        menu.options.push_back({line.text, std::nullopt, line.isCursor});
    }
    return menu;
}

// The last line is the confirming one and all before it must be boxes in one column, so two lines,
// one box and its confirming line, are the least.
std::optional<StartupMenu> checkboxes(std::string words, const std::vector<Line> &lines) {
    if (lines.size() < 2)
        return std::nullopt;
    const Line &confirming = lines.back();
    if (confirming.text.empty() || boxOf(confirming.text))
        return std::nullopt;
    // Starting with the confirming text also refuses a box that has the same label.
    std::set<std::string> labels{confirming.text};
    StartupMenu menu{StartupMenu::Kind::checkboxes, std::move(words), {}, std::nullopt};
    for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
        const auto box = boxOf(lines[at].text);
        if (!box || lines[at].column != lines.front().column || box->label.empty() ||
            !labels.insert(box->label).second)
            return std::nullopt;
        menu.options.push_back({box->label, box->ticked, lines[at].isCursor});
    }
    // The confirming line may be indented as far as the boxes or further, but not less.
    if (confirming.column < lines.front().column)
        return std::nullopt;
    menu.confirmation = StartupMenu::Option{confirming.text, std::nullopt, confirming.isCursor};
    return menu;
}

// The kind of menu a footer closes, or nothing when it closes none.
std::optional<StartupMenu::Kind> footerKind(std::string_view footer) {
    for (const std::string_view boxes : {checkboxesFooter, lowerCaseCheckboxesFooter})
        if (footer == boxes)
            return StartupMenu::Kind::checkboxes;
    for (const std::string_view choice : {singleChoicePrefix, lowerCaseSingleChoicePrefix}) {
        if (!footer.starts_with(choice))
            continue;
        const std::string_view action = footer.substr(choice.size());
        // What Escape does must be one word of ASCII lower-case letters: "cancel" passes, while
        // "go back" fails at its space.
        if (!action.empty() &&
            std::all_of(action.begin(), action.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            return StartupMenu::Kind::singleChoice;
    }
    return std::nullopt;
}

} // namespace

// For a box menu that read returned, nothing means that the cursor is on the confirming line,
// since read accepts only screens with exactly one mark.
std::optional<std::size_t> StartupMenu::cursor() const {
    for (std::size_t at = 0; at < options.size(); ++at)
        if (options[at].isCursor)
            return at;
    return std::nullopt;
}

// Options are compared place by place, so the same labels in another order make a different
// question. The checks on size and confirmation come first because the later lines index and
// dereference `other` relying on them.
bool StartupMenu::isSameQuestion(const StartupMenu &other) const {
    if (kind != other.kind || words != other.words || options.size() != other.options.size() ||
        confirmation.has_value() != other.confirmation.has_value())
        return false;
    if (confirmation && confirmation->label != other.confirmation->label)
        return false;
    for (std::size_t at = 0; at < options.size(); ++at)
        if (options[at].label != other.options[at].label)
            return false;
    return true;
}

// Fills either `choices` or `boxes` and leaves the other unset. The confirming line is not passed
// on.
ConsoleReplies::Question StartupMenu::question(std::string_view folder) const {
    ConsoleReplies::Question question{std::string(folder), words, std::nullopt, std::nullopt};
    if (kind == Kind::singleChoice) {
        std::vector<std::string> labels;
        for (const auto &option : options)
            labels.push_back(option.label);
        question.choices = std::move(labels);
    } else {
        std::vector<ConsoleReplies::Question::Box> boxes;
        for (const auto &option : options)
            boxes.push_back({option.label, option.ticked.value_or(false)});
        question.boxes = std::move(boxes);
    }
    return question;
}

std::optional<StartupMenu> StartupQuestionScreen::read(std::string_view screen) {
    const auto lines = screenLines(screen);
    if (lines.size() < 2)
        return std::nullopt;
    const auto kind = footerKind(ConsoleText::trimmedOfBlanks(lines.back()));
    if (!kind)
        return std::nullopt;

    std::optional<std::size_t> ruleAt;
    // Starts on the line above the footer and stops at the first rule, so earlier output higher up
    // the screen, rules included, is ignored. The decrement inside the condition lets the unsigned
    // index reach 0 without wrapping.
    for (std::size_t at = lines.size() - 1; at-- > 0;) {
        if (isRule(lines[at])) {
            ruleAt = at;
            break;
        }
    }
    if (!ruleAt)
        return std::nullopt;
    std::vector<std::string> region(lines.begin() + static_cast<long>(*ruleAt) + 1,
                                    lines.end() - 1);
    // Blank lines between the options and the footer must go first, or the search below would take
    // one of them for the separator and find no options.
    while (!region.empty() && region.back().empty())
        region.pop_back();
    if (region.empty())
        return std::nullopt;
    // base() of the reverse iterator points just past the last empty line. For "Trust?", "",
    // "Yes", "No" that is "Yes". With no empty line it is the beginning, so there are no question
    // lines and the menu is refused below.
    const auto lastEmpty = std::find(region.rbegin(), region.rend(), std::string()).base();
    std::vector<std::string> questionLines;
    for (auto at = region.begin(); at != lastEmpty; ++at) {
        std::string trimmed = ConsoleText::trimmedOfBlanks(*at);
        if (!trimmed.empty())
            questionLines.push_back(std::move(trimmed));
    }
    std::vector<Line> optionLines;
    for (auto at = lastEmpty; at != region.end(); ++at)
        optionLines.push_back(lineOf(*at));

    const auto cursors = std::count_if(optionLines.begin(), optionLines.end(),
                                       [](const Line &line) { return line.isCursor; });
    if (cursors != 1 || questionLines.empty())
        return std::nullopt;
    // A mark among the words means that the split fell inside an option list, for example one with
    // a blank line in it.
    if (std::any_of(questionLines.begin(), questionLines.end(),
                    [](const std::string &line) { return line.starts_with(cursorMark); }))
        return std::nullopt;
    std::string words;
    for (std::size_t at = 0; at < questionLines.size(); ++at)
        words += (at > 0 ? "\n" : "") + questionLines[at];
    return *kind == StartupMenu::Kind::singleChoice ? singleChoice(std::move(words), optionLines)
                                                    : checkboxes(std::move(words), optionLines);
}

} // namespace corvane::core
