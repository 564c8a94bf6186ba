#pragma once

#include "model/JsonFwd.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A point in time. The stores encode it as seconds since 2001-01-01 00:00:00 UTC unless a
// format says 1970.
using Date = std::chrono::system_clock::time_point;

namespace date {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr double referenceDateOffset = 978307200.0;

double secondsSince1970(Date date);
Date fromSecondsSince1970(double seconds);
double secondsSinceReferenceDate(Date date);
Date fromSecondsSinceReferenceDate(double seconds);

// The default JSON form: a number of seconds since 2001, with fraction.
Json toJson(Date date);
Date fromJson(const Json &value);

// Reads ISO 8601 with an optional fraction and a "Z" or numeric offset; absent when malformed.
std::optional<Date> parseIso8601(std::string_view text);

} // namespace date
} // namespace corvane
