#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// The text between double quotes with backslash escapes for quotes, backslashes and control
// characters, so that a path or a line in a message shows exactly what it held.
std::string quotedLiteral(std::string_view text);

} // namespace corvane::core
