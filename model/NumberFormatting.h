#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// A whole number with the digit grouping of the user's locale (ICU's default): "20,000" in
// English, "20.000" in German. Plain decimal digits when the locale has no number format.
std::string localeInteger(std::int64_t value);

} // namespace corvane
