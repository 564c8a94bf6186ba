#pragma once

#include "model/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core::databaseDate {

// Dates are stored as text "yyyy-MM-dd HH:mm:ss.SSS" in UTC: it sorts in time order and it is
// what SQLite's own date functions (julianday, strftime) read. Finer parts are truncated.
std::string text(Date date);

// Reads the stored form back. Also takes what SQLite's date functions write ("yyyy-MM-dd",
// "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", a "T" in place of the space, a fraction of any
// length, a trailing "Z"). Absent for anything else.
std::optional<Date> parse(std::string_view text);

} // namespace corvane::core::databaseDate
