#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Quoting of words for the shells of remote computers.
namespace RemoteQuoting {

// Why a word cannot stand in a terminal command line, where it is wrapped in single quotes
// with no escaping at all.
class Refusal : public std::exception {
public:
    enum class Kind { singleQuote, backslash, exclamationMark, lineBreak, nul };

    explicit Refusal(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // "a single quote", "a backslash", "an exclamation mark", "a line break", "a NUL byte".
    const char *what() const noexcept override;
    bool operator==(const Refusal &other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// The word between single quotes, each single quote inside written as '\''. Any other byte,
// line breaks and NUL included, goes through unchanged. The quoting of every value put into a
// script that /bin/sh reads.
std::string singleQuoted(std::string_view word);

// A name a POSIX shell can export: an ASCII letter or "_" first, then ASCII letters, digits
// and "_".
bool isPortableName(std::string_view name);

// The refusal of the first character of the word that terminal quoting cannot carry.
std::optional<Refusal> terminalRefusal(std::string_view word);

// The word between single quotes, unescaped; throws its refusal.
std::string terminalWord(std::string_view word);

// "exec" and each word in single quotes, for the remote account's own shell, which ssh hands
// the line. Throws the refusal of the first word that has one. `words` is not empty.
std::string terminalCommandLine(const std::vector<std::string> &words);

} // namespace RemoteQuoting

namespace RemoteToken {

// The prefix and 32 lower-case hexadecimal digits from the system's secure random source.
std::string make(std::string_view prefix);

// Non-empty, and only ASCII letters, digits and "_".
bool isWellFormed(std::string_view token);

} // namespace RemoteToken

} // namespace corvane::core
