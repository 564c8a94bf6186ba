#pragma once

#include <unicode/locid.h>

namespace corvane::testing {

// ICU's default locale (the user's locale to the code under test) set for one scope.
struct DefaultLocale {
    icu::Locale saved = icu::Locale::getDefault();
    explicit DefaultLocale(const char *name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;
};

} // namespace corvane::testing
