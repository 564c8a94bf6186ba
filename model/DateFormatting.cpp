#include "model/DateFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace corvane {

std::string abbreviatedMonthAndDay(Date date, const Calendar &calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale &locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = U_SUCCESS(status)
                                     ? generator->getBestPattern(icu::UnicodeString("MMMd"), status)
                                     : icu::UnicodeString();
    if (U_FAILURE(status))
        pattern = icu::UnicodeString("MMM d");
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    if (calendar.isLocal()) {
        format.adoptTimeZone(icu::TimeZone::createDefault());
    } else {
        format.adoptTimeZone(new icu::SimpleTimeZone(calendar.offset() * 1000, "fixed"));
    }
    icu::UnicodeString text;
    format.format(static_cast<UDate>(date::secondsSince1970(date) * 1000.0), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace corvane
