/*
 * Checks that text survives both conversions, even past a null byte, for which the explicit length
 * of 10 is needed.
 */
#include "CorvaneUI/Kit/QtText.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(QtTextTest, TextSurvivesTheRoundTripWhateverItHolds) {
    for (const std::string &text :
         {std::string(), std::string("plain"), std::string("Straße ✓ 🦊"),
          std::string("nul\0inside", 10)}) {
        EXPECT_EQ(toStdString(toQString(text)), text);
    }
}

} // namespace
} // namespace corvane::ui
