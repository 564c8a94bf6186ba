#pragma once

#include "model/Date.h"

#include <optional>

namespace corvane {

// A date's parts in one calendar's time zone; `weekday` counts 1 (Sunday) to 7 (Saturday).
struct DateComponents {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;

    bool operator==(const DateComponents &) const = default;
};

// The Gregorian calendar in one time zone: the system's local zone (through localtime_r and
// mktime, so daylight-saving changes are honoured) or a fixed offset from UTC, which tests use
// to be independent of the machine's zone.
class Calendar {
public:
    static Calendar current();
    static Calendar fixedOffset(int secondsEastOfUTC);
    static Calendar utc() { return fixedOffset(0); }

    std::optional<DateComponents> components(Date date) const;
    // The moment the components name (out-of-range parts roll over, as mktime does).
    std::optional<Date> date(const DateComponents &components) const;
    // The same wall-clock time `days` calendar days later (earlier when negative).
    std::optional<Date> addingDays(int days, Date date) const;
    std::optional<Date> startOfDay(Date date) const;

    bool isLocal() const { return local_; }
    int offset() const { return offset_; }

    bool operator==(const Calendar &) const = default;

private:
    Calendar(bool local, int offset) : local_(local), offset_(offset) {}
    bool local_;
    int offset_;
};

} // namespace corvane
