/*
 * Splits argument text into words with shell-like quoting, but expands nothing. One pass collects
 * the current word, and pieces that touch are joined: a'b c'"d" gives the single word "ab cd". An
 * unclosed quote or a trailing backslash makes the whole parse answer nullopt, never a partial
 * list.
 */
#include "CorvaneUI/App/ExtraArguments.h"

#include "model/Characters.h"

namespace corvane::ui {

namespace {

bool isSeparator(const std::string &character) {
    return character == " " || character == "\t" || character == "\n" || character == "\r" ||
           character == "\r\n";
}

bool isEscapableInDoubleQuotes(const std::string &character) {
    return character == "\"" || character == "\\" || character == "$" || character == "`";
}

} // namespace

std::optional<std::vector<std::string>> ExtraArguments::parse(std::string_view text) {
    // Whole characters, so that a carriage return with its line feed is one separator.
    const std::vector<std::string> characters = characters::split(text);
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's text so that '' yields an empty argument, while repeated
    // separators yield none.
    bool started = false;
    std::size_t at = 0;
    const std::size_t end = characters.size();
    while (at < end) {
        const std::string &character = characters[at++];
        if (isSeparator(character)) {
            if (started)
                words.push_back(std::exchange(word, {}));
            started = false;
        } else if (character == "'") {
            started = true;
            // A backslash has no special meaning here, so a single quote cannot occur inside
            // single quotes.
            while (at < end && characters[at] != "'")
                word += characters[at++];
            if (at == end)
                return std::nullopt;
            ++at;
        } else if (character == "\"") {
            started = true;
            bool closed = false;
            while (at < end) {
                const std::string &inner = characters[at++];
                if (inner == "\"") {
                    closed = true;
                    break;
                }
                if (inner != "\\") {
                    word += inner;
                    continue;
                }
                if (at == end)
                    return std::nullopt;
                const std::string &escaped = characters[at++];
                // Before other characters the backslash stays: "\$" gives $, while "\n" gives a
                // backslash and an n.
                if (!isEscapableInDoubleQuotes(escaped))
                    word += "\\";
                word += escaped;
            }
            if (!closed)
                return std::nullopt;
        } else if (character == "\\") {
            if (at == end)
                return std::nullopt;
            word += characters[at++];
            started = true;
        } else {
            word += character;
            started = true;
        }
    }
    // The last word has no separator after it to store it. Blank text gives an empty list, not
    // nullopt.
    if (started)
        words.push_back(std::move(word));
    return words;
}

} // namespace corvane::ui
