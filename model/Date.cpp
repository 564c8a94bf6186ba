#include "model/Date.h"
#include "model/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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

namespace {

// The value of `count` decimal digits at `at`, or -1 when one of them is not a digit.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar; a day past its month's end
// runs on into the next month, as timegm has it.
std::int64_t daysSince1970(int year, int month, int day) {
    const int shifted = month <= 2 ? year - 1 : year;
    const int era = (shifted >= 0 ? shifted : shifted - 399) / 400;
    const int yearOfEra = shifted - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

} // namespace

// Read by hand rather than with sscanf and timegm: transcripts carry a time on every line, and
// the index reads millions of them.
std::optional<Date> parseIso8601(std::string_view text) {
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::string_view rest = text.substr(19);
    double fraction = 0;
    if (rest.front() == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (digits == 1)
            return std::nullopt;
        // The nearest double to the written fraction, as reading "0.<digits>" gives it.
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, fraction);
        if (error != std::errc() || end != rest.data() + digits)
            return std::nullopt;
        rest.remove_prefix(digits);
    }
    int offsetSeconds = 0;
    if (rest == "Z" || rest == "z") {
        offsetSeconds = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        const int offsetHours = digitsAt(rest, 1, 2);
        const int offsetMinutes = digitsAt(rest, 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t seconds =
        daysSince1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return fromSecondsSince1970(static_cast<double>(seconds) - offsetSeconds + fraction);
}

} // namespace corvane::date
