/*
 * Writes words as single-quoted shell text, byte by byte: it's becomes 'it'\''s'.
 */
#include "model/ShellQuoting.h"

namespace corvane {

std::string shellQuoted(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string shellCommand(const std::vector<std::string> &words) {
    std::string command;
    for (const auto &word : words) {
        // Even an empty word adds two quotes, so `command` is empty only before the first word.
        if (!command.empty())
            command += ' ';
        command += shellQuoted(word);
    }
    return command;
}

} // namespace corvane
