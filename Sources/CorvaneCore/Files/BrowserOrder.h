#pragma once

#include <string_view>

namespace corvane::core {

// The order file browsers show names in: by the user's locale, ignoring case, with numbers
// inside names compared by value ("file2" before "file10"). Negative, zero or positive.
int browserCompare(std::string_view a, std::string_view b);

} // namespace corvane::core
