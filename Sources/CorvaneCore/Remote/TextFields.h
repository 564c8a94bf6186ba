#pragma once

#include <string_view>
#include <vector>

namespace corvane::core {

// The pieces of the text between separators, empty ones kept: "a::b" gives "a", "", "b" and an
// empty text gives one empty piece. The pieces view the text.
std::vector<std::string_view> splitFields(std::string_view text, char separator);

} // namespace corvane::core
