/*
 * Puts the console's state and its failures into words for the user, and decides when a failed
 * start is tried again. An ended process becomes a sentence through describeConsoleEnd, which can
 * quote what consoleLastWords picks off the screen. PhoneConsoleRetries turns each failure into a
 * status and a delay, from a list of failure times that it trims before it counts.
 */
#include "CorvaneUI/Phone/PhoneConsoleStatus.h"

#include "CorvaneCore/Console/ConsoleReplies.h"
#include "model/Unicode.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace corvane::ui {

std::string PhoneConsoleStatus::words() const {
    switch (kind) {
    case Kind::off:
        return "Off. Its entry in the Claude app stays offline until this is on again.";
    case Kind::starting:
        return "Starting\u2026";
    case Kind::restarting:
        // The reason comes first and a new sentence follows it, so the text must already end as a
        // sentence; failed() passes it through ConsoleReplies::sentence for that.
        return text + " Starting it again\u2026";
    case Kind::notUp:
        return "Claude Code started, but Remote Control hasn\u2019t come up.";
    case Kind::running:
        return "In your Code list as " + text + ".";
    case Kind::unavailable:
    case Kind::gaveUp:
        return text;
    }
    // The switch returns for each named kind; this covers a value outside the enum.
    return text;
}

std::optional<std::string> PhoneConsoleStatus::nameInCodeList() const {
    if (kind == Kind::running)
        return text;
    return std::nullopt;
}

namespace {

// Code 0 reads as "quit", code 3 as "exited with status 3", and signal 9 as "stopped by signal 9".
// With no exit, or one that has neither code nor signal, only the plain ending is left.
std::string endWithoutWords(const std::optional<ExitStatus> &exit) {
    if (!exit)
        return "Claude Code ended";
    if (auto code = exit->code())
        return *code == 0 ? "Claude Code quit"
                          : "Claude Code exited with status " + std::to_string(*code);
    if (auto signal = exit->signal())
        return "Claude Code was stopped by signal " + std::to_string(*signal);
    return "Claude Code ended";
}

// Counted in graphemes, the closing ellipsis included.
constexpr std::size_t lastWordsLimit = 160;

} // namespace

std::string describeConsoleEnd(const std::optional<ExitStatus> &exit,
                               const std::optional<std::string> &lastWords) {
    const std::string end = endWithoutWords(exit);
    if (!lastWords)
        return end;
    return end + ", saying \u201c" + *lastWords + "\u201d";
}

std::optional<std::string> consoleLastWords(const std::string &screen) {
    // The first line of each paragraph: lines apart from blank ones and from those without a
    // letter or a digit (drawings, rules, frames).
    std::vector<QString> paragraphs;
    // True while the previous line had words, so only the line that opens a paragraph is kept.
    // "Banner", "v1", a rule, "Not logged in", "Run login" gives "Banner" and "Not logged in", and
    // the second is chosen.
    bool inParagraph = false;
    for (const QString &line : QString::fromStdString(screen).split(QLatin1Char('\n'))) {
        const QString words = line.simplified();
        const bool hasWords =
            std::any_of(words.begin(), words.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (hasWords && !inParagraph)
            paragraphs.push_back(words);
        inParagraph = hasWords;
    }
    // The agent opens with its banner; what follows it is what it had to say.
    std::optional<QString> first;
    if (!paragraphs.empty())
        first = paragraphs[paragraphs.size() > 1 ? 1 : 0];
    if (!first)
        return std::nullopt;
    std::string text = first->toStdString();
    // A text of exactly 160 graphemes stays whole; one of 161 becomes its first 159 plus the
    // ellipsis, 160 again. Cutting by graphemes keeps an accented letter or an emoji from being
    // split.
    if (unicode::graphemeCount(text) > lastWordsLimit)
        text = unicode::prefixGraphemes(text, lastWordsLimit - 1) + "\u2026";
    return text;
}

PhoneConsoleRetries::Decision PhoneConsoleRetries::failed(const std::string &reason, Date now) {
    // A failure exactly 600 s old is already dropped. Trimming before the new one is added means
    // the count below covers the current window only.
    std::erase_if(failures_, [&](Date at) { return now - at >= window; });
    failures_.push_back(now);
    lastFailure_ = reason;
    const auto sentence = core::ConsoleReplies::sentence(reason);
    if (failures_.size() > 3)
        return {PhoneConsoleStatus::gaveUp("Stopped after three failed starts: " + sentence),
                std::nullopt};
    static constexpr std::chrono::seconds delays[] = {
        std::chrono::seconds(5), std::chrono::seconds(30), std::chrono::seconds(300)};
    // The push above and the test for more than three keep the size between 1 and 3, so the index
    // stays within 0 to 2. Failures at 0, 10 and 45 s wait 5, 30 and 300 s; a fourth at 350 s
    // gives up, while one at 700 s finds the list empty and waits 5 s.
    const auto delay = delays[failures_.size() - 1];
    return {PhoneConsoleStatus::restarting(sentence), delay};
}

void PhoneConsoleRetries::reset() {
    failures_.clear();
    lastFailure_.reset();
}

} // namespace corvane::ui
