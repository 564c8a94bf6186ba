#pragma once

#include <string>
#include <string_view>
#include <vector>

// The character classes with which the console reads text from the phone: line breaks,
// blanks (tab and the space separators) and white space (both, and the other Unicode
// White_Space characters). The sets are Unicode's own and stable, so they are spelled here.
namespace corvane::core::ConsoleText {

bool isLineBreak(char32_t scalar);
bool isBlank(char32_t scalar);
bool isWhitespace(char32_t scalar);

// Without the blanks at either end; line breaks stay.
std::string trimmedOfBlanks(std::string_view text);
// Without the white space at either end, line breaks included.
std::string trimmedOfWhitespace(std::string_view text);
// Without the white space at its end.
std::string trimmedAtEnd(std::string_view text);

// The lines of the text: a carriage return and line feed pair is one break, every other line
// break ends a line of its own, so two breaks in a row give an empty line between them.
std::vector<std::string> lines(std::string_view text);

// The text split at white space, empty pieces dropped.
std::vector<std::string> words(std::string_view text);

// The byte offset of the first white-space character, or npos.
std::size_t firstWhitespace(std::string_view text);

// The text's Unicode scalars; a byte of invalid UTF-8 counts as U+FFFD.
std::u32string scalars(std::string_view text);

} // namespace corvane::core::ConsoleText
