#include "model/Calendar.h"

#include <cmath>
#include <ctime>

namespace corvane {

namespace {

struct Split {
    std::time_t seconds;
    double fraction;
};

Split split(Date date) {
    double total = date::secondsSince1970(date);
    double whole = std::floor(total);
    return {static_cast<std::time_t>(whole), total - whole};
}

DateComponents fromTm(const std::tm &parts) {
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,    parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday + 1};
}

std::tm toTm(const DateComponents &components) {
    std::tm parts{};
    parts.tm_year = components.year - 1900;
    parts.tm_mon = components.month - 1;
    parts.tm_mday = components.day;
    parts.tm_hour = components.hour;
    parts.tm_min = components.minute;
    parts.tm_sec = components.second;
    parts.tm_isdst = -1;
    return parts;
}

} // namespace

Calendar Calendar::current() {
    return Calendar(true, 0);
}

Calendar Calendar::fixedOffset(int secondsEastOfUTC) {
    return Calendar(false, secondsEastOfUTC);
}

std::optional<DateComponents> Calendar::components(Date date) const {
    Split moment = split(date);
    std::tm parts{};
    if (local_) {
        if (!localtime_r(&moment.seconds, &parts))
            return std::nullopt;
    } else {
        std::time_t shifted = moment.seconds + offset_;
        if (!gmtime_r(&shifted, &parts))
            return std::nullopt;
    }
    return fromTm(parts);
}

std::optional<Date> Calendar::date(const DateComponents &components) const {
    std::tm parts = toTm(components);
    std::time_t seconds;
    if (local_) {
        seconds = mktime(&parts);
    } else {
        seconds = timegm(&parts);
        if (seconds != static_cast<std::time_t>(-1))
            seconds -= offset_;
    }
    if (seconds == static_cast<std::time_t>(-1) && parts.tm_year != 69)
        return std::nullopt;
    return date::fromSecondsSince1970(static_cast<double>(seconds));
}

std::optional<Date> Calendar::addingDays(int days, Date date) const {
    auto parts = components(date);
    if (!parts)
        return std::nullopt;
    parts->day += days;
    auto moved = this->date(*parts);
    if (!moved)
        return std::nullopt;
    return *moved + std::chrono::duration_cast<Date::duration>(
                        std::chrono::duration<double>(split(date).fraction));
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    auto parts = components(date);
    if (!parts)
        return std::nullopt;
    if (local_) {
        // The moment as far back as the clock shows past midnight, when the clock shows that
        // day's midnight then and the day before a second earlier (no change of the zone's
        // offset in between): mktime gives the same answer, but the C library looks at the
        // zone's file again at every call without TZ, a file system call for each of the tens of
        // thousands of sessions the list sorts into tiers. Otherwise (a day whose midnight the
        // clock skips or shows twice) mktime decides, as ever.
        const std::time_t seconds = split(date).seconds;
        const std::time_t midnight =
            seconds - (parts->hour * 3600 + parts->minute * 60 + parts->second);
        const std::time_t before = midnight - 1;
        std::tm there{};
        std::tm previous{};
        if (localtime_r(&midnight, &there) && localtime_r(&before, &previous) &&
            there.tm_hour == 0 && there.tm_min == 0 && there.tm_sec == 0 &&
            there.tm_mday == parts->day && there.tm_mon + 1 == parts->month &&
            there.tm_year + 1900 == parts->year && previous.tm_mday != there.tm_mday)
            return date::fromSecondsSince1970(static_cast<double>(midnight));
    }
    parts->hour = parts->minute = parts->second = 0;
    return this->date(*parts);
}

} // namespace corvane
