#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One message from the phone, read as the console's command language. Every text is a
// command: what is no known command is a search. Pure; any thread.
class ConsoleCommand {
public:
    enum class Kind {
        list,
        listIn,
        more,
        pick,
        resume,
        newList,
        newIn,
        newFolder,
        help,
        cancel,
        search
    };

    // What "resume" and "new" name: a number of the last list, or words matched against names.
    struct Target {
        enum class Kind { number, words };
        Kind kind = Kind::words;
        int number = 0;
        std::string words;

        static Target ofNumber(int number) { return {Kind::number, number, {}}; }
        static Target ofWords(std::string words) { return {Kind::words, 0, std::move(words)}; }
        bool operator==(const Target &) const = default;
    };

    static ConsoleCommand list() { return ConsoleCommand(Kind::list); }
    static ConsoleCommand listIn(std::string words);
    static ConsoleCommand more() { return ConsoleCommand(Kind::more); }
    static ConsoleCommand pick(int number);
    static ConsoleCommand resume(Target target);
    static ConsoleCommand newList() { return ConsoleCommand(Kind::newList); }
    static ConsoleCommand newIn(Target target, std::optional<std::string> prompt);
    static ConsoleCommand newFolder(std::string name, std::optional<std::string> prompt);
    static ConsoleCommand help() { return ConsoleCommand(Kind::help); }
    static ConsoleCommand cancel() { return ConsoleCommand(Kind::cancel); }
    static ConsoleCommand search(std::string words);

    Kind kind() const { return kind_; }
    // The words of listIn and search, the name of newFolder.
    const std::string &text() const { return text_; }
    // The number of pick.
    int number() const { return number_; }
    // The target of resume and newIn.
    const std::optional<Target> &target() const { return target_; }
    // The first prompt of newIn and newFolder.
    const std::optional<std::string> &prompt() const { return prompt_; }

    bool operator==(const ConsoleCommand &) const = default;

    static ConsoleCommand parse(std::string_view message);
    // 1 to 6 ASCII digits, trimmed, with at most one final full stop.
    static std::optional<int> number(std::string_view text);
    // The text's words joined by single spaces.
    static std::string collapsed(std::string_view text);

private:
    explicit ConsoleCommand(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string text_;
    int number_ = 0;
    std::optional<Target> target_;
    std::optional<std::string> prompt_;
};

// The shape of a relayed startup question: one of `count` choices, or any of `count` boxes.
struct ConsoleQuestionKind {
    enum class Kind { singleChoice, checkboxes };
    Kind kind = Kind::singleChoice;
    int count = 0;

    static ConsoleQuestionKind singleChoice(int options) { return {Kind::singleChoice, options}; }
    static ConsoleQuestionKind checkboxes(int boxes) { return {Kind::checkboxes, boxes}; }
    bool operator==(const ConsoleQuestionKind &) const = default;
};

// A message read as the answer to a relayed startup question.
class ConsoleQuestionReply {
public:
    enum class Kind { choose, tick, rejectAll, cancel, outOfRange, other };

    static ConsoleQuestionReply choose(int choice);
    static ConsoleQuestionReply tick(std::set<int> boxes);
    static ConsoleQuestionReply rejectAll() { return ConsoleQuestionReply(Kind::rejectAll); }
    static ConsoleQuestionReply cancel() { return ConsoleQuestionReply(Kind::cancel); }
    static ConsoleQuestionReply outOfRange() { return ConsoleQuestionReply(Kind::outOfRange); }
    static ConsoleQuestionReply other(ConsoleCommand command);

    Kind kind() const { return kind_; }
    int choice() const { return choice_; }
    const std::set<int> &boxes() const { return boxes_; }
    // The message read as an ordinary command, for `other`.
    const std::optional<ConsoleCommand> &command() const { return command_; }

    bool operator==(const ConsoleQuestionReply &) const = default;

    static ConsoleQuestionReply read(std::string_view message, ConsoleQuestionKind question);
    // Numbers separated by commas, white space and "and"; repeats count once.
    static std::optional<std::set<int>> numberList(std::string_view text);

private:
    explicit ConsoleQuestionReply(Kind kind) : kind_(kind) {}

    Kind kind_;
    int choice_ = 0;
    std::set<int> boxes_;
    std::optional<ConsoleCommand> command_;
};

} // namespace corvane::core
