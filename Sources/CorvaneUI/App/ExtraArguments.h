#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui::ExtraArguments {

// Turns one line of shell-like words, as the user types extra agent arguments, into a list of
// words: blanks and line breaks separate words, single quotes keep everything, double quotes
// keep everything but \" \\ \$ \`, a backslash outside quotes keeps the next character. Nothing
// is expanded. Absent when the text ends inside quotes or right after a backslash.
std::optional<std::vector<std::string>> parse(std::string_view text);

} // namespace corvane::ui::ExtraArguments
