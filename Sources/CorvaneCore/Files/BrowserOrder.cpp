#include "CorvaneCore/Files/BrowserOrder.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstring>

#include <memory>

namespace corvane::core {

namespace {

struct CollatorClose {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

// One collator per thread: a collator is cheap to use but not to share while comparing.
UCollator *collator() {
    thread_local const std::unique_ptr<UCollator, CollatorClose> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale's tailoring orders by code point; browsers then use the root order.
        const char *locale = uloc_getDefault();
        if (std::strcmp(locale, "en_US_POSIX") == 0)
            locale = "";
        UCollator *opened = ucol_open(locale, &status);
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorClose>();
        ucol_setAttribute(opened, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(opened, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        return std::unique_ptr<UCollator, CollatorClose>(opened);
    }();
    return made.get();
}

} // namespace

int browserCompare(std::string_view a, std::string_view b) {
    if (UCollator *order = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result = ucol_strcollUTF8(order, a.data(), static_cast<int32_t>(a.size()),
                                             b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status))
            return result == UCOL_EQUAL ? 0 : result == UCOL_LESS ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

} // namespace corvane::core
