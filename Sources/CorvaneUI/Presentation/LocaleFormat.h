#pragma once

#include "model/Date.h"

#include <cstdint>
#include <string>
#include <vector>

// Numbers, lists and times in the user's locale (ICU's default), for the wording catalogues.
namespace corvane::ui::LocaleFormat {

// With the locale's grouping: "12,000".
std::string integer(std::int64_t value);
// Exactly one fractional digit: "1.5".
std::string oneDecimal(double value);
// "a, b, and c".
std::string joinedList(const std::vector<std::string> &items);
// The time of day alone in the locale's short style, in the user's time zone.
std::string timeOfDay(Date date);
// The date alone in the locale's medium style, today and yesterday named as the locale names
// them ("Today", "Yesterday", "Mar 5, 2026"), in the user's time zone.
std::string relativeDay(Date date);

} // namespace corvane::ui::LocaleFormat
