/*
 * Turns a date into its short month-and-day label with ICU. A call takes the thread's cached
 * format or builds a new one, passes it the date as milliseconds since 1970 and returns the text
 * as UTF-8. The cache is a single slot per thread, so it needs no lock, but a thread that
 * alternates between two zones rebuilds the format on each call.
 */
#include "model/DateFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace corvane {

namespace {

// Building a pattern generator and a format costs far more than formatting a date, and lists
// format one date per row: each thread keeps the format of the last locale and zone it used.
struct CachedFormat {
    std::string locale;
    bool local = false;
    int offset = 0;
    icu::UnicodeString zone;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = U_SUCCESS(status)
                                     ? generator->getBestPattern(icu::UnicodeString("MMMd"), status)
                                     : icu::UnicodeString();
    // Also reached when the generator could not be created, since status still holds that error.
    if (U_FAILURE(status))
        pattern = icu::UnicodeString("MMM d");
    // ICU calls do nothing when handed a status that already failed, so an earlier error must be
    // cleared first.
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

// The cache keeps ownership: the returned pointer holds until a call on the same thread with
// another locale or zone replaces the format.
icu::SimpleDateFormat *monthAndDayFormat(const Calendar &calendar) {
    thread_local CachedFormat cached;
    const icu::Locale &locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone;
    icu::UnicodeString zoneID;
    if (calendar.isLocal()) {
        zone.reset(icu::TimeZone::createDefault());
        zone->getID(zoneID);
    }
    // A local calendar is matched by zone ID, a fixed one by offset.
    bool same = cached.format && cached.locale == locale.getName() &&
                cached.local == calendar.isLocal() &&
                (calendar.isLocal() ? cached.zone == zoneID : cached.offset == calendar.offset());
    if (same)
        return cached.format.get();
    cached = CachedFormat{locale.getName(), calendar.isLocal(), calendar.offset(), zoneID,
                          makeFormat(locale)};
    // A failed build leaves the slot without a format, so the next call tries again.
    if (!cached.format)
        return nullptr;
    if (calendar.isLocal()) {
        cached.format->adoptTimeZone(zone.release());
    } else {
        // ICU takes the offset in milliseconds: 3600 becomes 3600000. The format owns the zone
        // from here on.
        cached.format->adoptTimeZone(new icu::SimpleTimeZone(calendar.offset() * 1000, "fixed"));
    }
    return cached.format.get();
}

} // namespace

std::string abbreviatedMonthAndDay(Date date, const Calendar &calendar) {
    auto *format = monthAndDayFormat(calendar);
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date::secondsSince1970(date) * 1000.0), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace corvane
