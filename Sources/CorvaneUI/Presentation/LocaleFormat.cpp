/*
 * Formats numbers, lists and dates through ICU, in its default locale, and hands them back as
 * UTF-8. ICU reports failure by a status or a null formatter, and the functions that use it here
 * answer with plainer or empty text instead of throwing. The time formatter is made anew on each
 * call, while the day formatter is made once and kept.
 */
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Presentation/IcuText.h"
#include "model/NumberFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/listformatter.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

namespace corvane::ui::LocaleFormat {

namespace {

std::unique_ptr<icu::NumberFormat> numberFormat() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

} // namespace

std::string integer(std::int64_t value) {
    return localeInteger(value);
}

std::string oneDecimal(double value) {
    auto format = numberFormat();
    if (!format)
        return std::to_string(value);
    // Minimum and maximum together fix the digit count: in English 2 gives "2.0" and 1.26 gives
    // "1.3".
    format->setMinimumFractionDigits(1);
    format->setMaximumFractionDigits(1);
    icu::UnicodeString text;
    format->format(value, text);
    return toUtf8(text);
}

std::string joinedList(const std::vector<std::string> &items) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(status));
    std::vector<icu::UnicodeString> strings;
    for (const std::string &item : items)
        strings.push_back(icu::UnicodeString::fromUTF8(item));
    icu::UnicodeString text;
    if (format)
        format->format(strings.data(), static_cast<int32_t>(strings.size()), text, status);
    // The one status covers both the making of the formatter and its use. On failure the items are
    // joined with plain commas, "a, b, c", with no word for "and".
    if (!format || U_FAILURE(status)) {
        std::string joined;
        for (const std::string &item : items)
            joined += (joined.empty() ? "" : ", ") + item;
        return joined;
    }
    return toUtf8(text);
}

namespace {

// Takes a borrowed pointer, so that a formatter owned by one call and one kept for good can both
// use it; null gives empty text.
std::string formatted(const icu::DateFormat *format, Date date) {
    if (!format)
        return {};
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    return toUtf8(text);
}

} // namespace

std::string timeOfDay(Date date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    return formatted(format.get(), date);
}

std::string relativeDay(Date date) {
    // One formatter for every log drawn, made for the locale in force at its first use; its
    // words stand as titles, so they are capitalised as a title's first word.
    static const std::unique_ptr<icu::DateFormat> format = [] {
        // Combining the relative flag with the style yields an integer, hence the cast back to the
        // enum.
        std::unique_ptr<icu::DateFormat> made(
            icu::DateFormat::createDateInstance(static_cast<icu::DateFormat::EStyle>(
                icu::DateFormat::kMedium | icu::DateFormat::kRelative)));
        UErrorCode status = U_ZERO_ERROR;
        if (made)
            made->setContext(UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        return made;
    }();
    return formatted(format.get(), date);
}

} // namespace corvane::ui::LocaleFormat
