#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-32 for the terminal's cells. Malformed input becomes U+FFFD, never an exception:
// program output is anything at all.
namespace corvane::ui::utf8 {

std::string encode(std::u32string_view text);
void append(std::string &out, char32_t character);
std::u32string decode(std::string_view text);

} // namespace corvane::ui::utf8
