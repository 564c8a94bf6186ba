#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One word for a POSIX shell that stands for exactly `word`, whatever it holds (blanks, line
// breaks, "$", "`", "\", quotes): the word in single quotes, each single quote inside written
// as '\''. The empty word is ''.
std::string shellQuoted(std::string_view word);

// Every word quoted as above, joined by single spaces.
std::string shellCommand(const std::vector<std::string> &words);

} // namespace corvane
