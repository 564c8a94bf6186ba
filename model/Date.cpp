#include "model/Date.h"
#include "model/Json.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane::date {

using namespace std::chrono;

double secondsSince1970(Date date) {
    // Whole seconds and the fraction apart, so that the result is the double nearest to the
    // time: converting the nanosecond count at once rounds it before the division.
    auto sinceEpoch = date.time_since_epoch();
    auto whole = duration_cast<seconds>(sinceEpoch);
    return static_cast<double>(whole.count()) + duration<double>(sinceEpoch - whole).count();
}

Date fromSecondsSince1970(double seconds) {
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    // A time point spans about 292 years either side of 1970; a number of seconds beyond that
    // (any JSON number may arrive) saturates instead of overflowing the conversion. The limit
    // leaves room for the fraction's nanoseconds.
    constexpr double limit = 9223372035.0;
    if (seconds >= limit) {
        return Date::max();
    }
    if (seconds <= -limit) {
        return Date::min();
    }
    // Whole seconds and the fraction apart, to the nearest nanosecond: scaling the whole number
    // at once rounds a present-day time to a multiple of 256 ns, and it would not read back as
    // the same number of seconds.
    double whole = std::floor(seconds);
    auto nanos = std::llround((seconds - whole) * 1e9);
    auto sinceEpoch = std::chrono::seconds(static_cast<std::int64_t>(whole)) + nanoseconds(nanos);
    return Date(duration_cast<system_clock::duration>(sinceEpoch));
}

double secondsSinceReferenceDate(Date date) {
    return secondsSince1970(date) - referenceDateOffset;
}

Date fromSecondsSinceReferenceDate(double seconds) {
    return fromSecondsSince1970(seconds + referenceDateOffset);
}

Json toJson(Date date) {
    return secondsSinceReferenceDate(date);
}

Date fromJson(const Json &value) {
    double seconds = json::number(value);
    if (!std::isfinite(seconds)) {
        throw DecodingError::corrupted("Date is not a finite number.");
    }
    return fromSecondsSinceReferenceDate(seconds);
}

std::string iso8601(Date date) {
    std::time_t seconds = system_clock::to_time_t(time_point_cast<std::chrono::seconds>(date));
    if (time_point_cast<std::chrono::seconds>(date) > date) {
        --seconds;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<Date> parseIso8601(std::string_view text) {
    int year, month, day, hour, minute, second;
    int consumed = 0;
    std::string owned(text);
    if (std::sscanf(owned.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(19);
    double fraction = 0;
    if (!rest.empty() && rest.front() == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        if (digits == 1) {
            return std::nullopt;
        }
        fraction = std::stod("0" + std::string(rest.substr(0, digits)));
        rest.remove_prefix(digits);
    }
    int offsetSeconds = 0;
    if (rest == "Z" || rest == "z") {
        offsetSeconds = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        int offsetHours = 0, offsetMinutes = 0;
        if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &offsetHours,
                        &offsetMinutes) != 2) {
            return std::nullopt;
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    std::time_t seconds = timegm(&parts);
    return fromSecondsSince1970(static_cast<double>(seconds) - offsetSeconds + fraction);
}

} // namespace corvane::date
