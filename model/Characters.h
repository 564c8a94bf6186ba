#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text as a sequence of user-perceived characters (extended grapheme clusters), with the
// character properties the text rules test. A character's letter, number and white-space
// properties are those of its first scalar, so "e" followed by a combining accent is a letter.
namespace corvane::characters {

// The characters of the text in order; invalid UTF-8 is first repaired with U+FFFD.
std::vector<std::string> split(std::string_view text);

// The first Unicode scalar of a character (U+FFFD for invalid or empty text).
char32_t firstScalar(std::string_view character);

// Unicode Alphabetic.
bool isLetter(std::string_view character);
// Any Unicode numeric type (decimal, digit or numeric).
bool isNumber(std::string_view character);
// Unicode White_Space, line breaks included.
bool isWhitespace(std::string_view character);

} // namespace corvane::characters
