#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include "CorvaneCore/System/SecureRandom.h"

#include "model/ShellQuoting.h"
#include "model/StringWarnings.h"

#include <fmt/format.h>

namespace corvane::core {

namespace RemoteQuoting {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

const char *Refusal::what() const noexcept {
    switch (kind_) {
    case Kind::singleQuote:
        return "a single quote";
    case Kind::backslash:
        return "a backslash";
    case Kind::exclamationMark:
        return "an exclamation mark";
    case Kind::lineBreak:
        return "a line break";
    case Kind::nul:
        return "a NUL byte";
    }
    return "";
}

std::string singleQuoted(std::string_view word) {
    return shellQuoted(word);
}

bool isPortableName(std::string_view name) {
    if (name.empty() || !(isAsciiLetter(name.front()) || name.front() == '_'))
        return false;
    for (char c : name) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_'))
            return false;
    }
    return true;
}

std::optional<Refusal> terminalRefusal(std::string_view word) {
    // Every refused character is ASCII, so a byte scan finds the same first scalar.
    for (char c : word) {
        switch (c) {
        case '\'':
            return Refusal(Refusal::Kind::singleQuote);
        case '\\':
            return Refusal(Refusal::Kind::backslash);
        case '!':
            return Refusal(Refusal::Kind::exclamationMark);
        case '\n':
        case '\r':
            return Refusal(Refusal::Kind::lineBreak);
        case '\0':
            return Refusal(Refusal::Kind::nul);
        default:
            break;
        }
    }
    return std::nullopt;
}

CORVANE_STRING_WARNINGS_OFF
std::string terminalWord(std::string_view word) {
    if (auto refusal = terminalRefusal(word))
        throw *refusal;
    return "'" + std::string(word) + "'";
}

std::string terminalCommandLine(const std::vector<std::string> &words) {
    std::string line = "exec";
    for (const auto &word : words)
        line += " " + terminalWord(word);
    return line;
}
CORVANE_STRING_WARNINGS_ON

} // namespace RemoteQuoting

namespace RemoteToken {

std::string make(std::string_view prefix) {
    return fmt::format("{}{:016x}{:016x}", prefix, secureRandom64(), secureRandom64());
}

bool isWellFormed(std::string_view token) {
    if (token.empty())
        return false;
    for (char c : token) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!(letter || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

} // namespace RemoteToken

} // namespace corvane::core
