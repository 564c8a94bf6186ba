/*
 * Checks that localeInteger() groups digits by the default locale set for the case: 20000 becomes
 * 20,000 in en_US and 20.000 in de_DE, and stays ungrouped in en_US_POSIX.
 */
#include "Support/DefaultLocale.h"
#include "model/NumberFormatting.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::DefaultLocale;

TEST(NumberFormattingTests, GroupsDigitsAsTheUsersLocaleDoes) {
    const struct {
        const char *locale;
        std::int64_t value;
        const char *text;
    } cases[] = {
        {"en_US", 20000, "20,000"},        {"en_US", 999, "999"},
        {"en_US", -1234567, "-1,234,567"}, {"de_DE", 20000, "20.000"},
        {"en_US_POSIX", 20000, "20000"},
    };
    for (const auto &[locale, value, text] : cases) {
        // Must come before the call, which takes no locale argument.
        DefaultLocale user(locale);
        EXPECT_EQ(localeInteger(value), text) << locale;
    }
}
