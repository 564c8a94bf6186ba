#pragma once

#include "model/Calendar.h"
#include "model/Date.h"

#include <string>

namespace corvane {

// The abbreviated month and the day of the month of a date in the calendar's time zone, in the
// user's locale ("Mar 5" in English), as short labels of a day show it.
std::string abbreviatedMonthAndDay(Date date, const Calendar &calendar = Calendar::current());

} // namespace corvane
