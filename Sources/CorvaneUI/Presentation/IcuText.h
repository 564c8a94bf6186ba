/*
 * Bridges to ICU's types: a date becomes a count of whole milliseconds, any finer part cut off,
 * and ICU's UTF-16 text becomes a UTF-8 string.
 */
#pragma once

#include "model/Date.h"

#include <unicode/udat.h>
#include <unicode/unistr.h>

#include <chrono>
#include <string>

namespace corvane::ui {

// ICU's moment: milliseconds since 1970 as a double.
inline UDate toUDate(Date date) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

inline std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace corvane::ui
