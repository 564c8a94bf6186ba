/*
 * Formats whole numbers through ICU, building a new formatter on each call.
 */
#include "model/NumberFormatting.h"

#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvane {

std::string localeInteger(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    // Either a null formatter or a failed status leads to the plain digits, so the caller gets
    // text either way.
    if (!format || U_FAILURE(status))
        return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace corvane
