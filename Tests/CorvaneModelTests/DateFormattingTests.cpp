/*
 * Checks that a short date follows both the default locale and the calendar's time zone.
 */
#include "Support/DefaultLocale.h"
#include "model/DateFormatting.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

Date utc(int year, int month, int day, int hour) {
    return *Calendar::utc().date({year, month, day, hour, 0, 0, 0});
}

using corvane::testing::DefaultLocale;

} // namespace

TEST(DateFormattingTests, AbbreviatedMonthAndDayFollowsLocaleAndZone) {
    {
        // Each locale object lives in its own block, so the English one is destroyed before the
        // German one is made.
        DefaultLocale english("en_US");
        EXPECT_EQ(abbreviatedMonthAndDay(utc(2026, 3, 5, 12), Calendar::utc()), "Mar 5");
        // Late on the 5th in UTC is already the 6th further east.
        EXPECT_EQ(abbreviatedMonthAndDay(utc(2026, 3, 5, 23), Calendar::fixedOffset(3600 * 2)),
                  "Mar 6");
    }
    {
        DefaultLocale german("de_DE");
        EXPECT_EQ(abbreviatedMonthAndDay(utc(2026, 3, 5, 12), Calendar::utc()), "5. März");
    }
}
