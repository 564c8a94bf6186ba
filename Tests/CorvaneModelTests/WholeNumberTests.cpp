/*
 * Pins down what wholeInteger takes for a number: at most one sign, then digits of the chosen base
 * and nothing around them, with a value that fits the requested type. Anything else gives nullopt,
 * not a partial or clamped value.
 */
#include "model/WholeNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace corvane;

TEST(WholeNumberTest, ReadsOneSignAndDigitsAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> refusingPlus;
        std::optional<std::int64_t> allowingPlus;
    };
    // Each text is read with a plus refused and allowed; only "+5" gives different answers. Both
    // ends of the 64-bit range are read, and one past the upper end is refused.
    const Case cases[] = {
        {"42", 42, 42},
        {"-7", -7, -7},
        {"0", 0, 0},
        {"-0", 0, 0},
        {"+5", std::nullopt, 5},
        {"+-5", std::nullopt, std::nullopt},
        {"-+5", std::nullopt, std::nullopt},
        {"++5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"-9223372036854775808", INT64_MIN, INT64_MIN},
        {"9223372036854775808", std::nullopt, std::nullopt},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(wholeInteger<std::int64_t>(test.text), test.refusingPlus) << test.text;
        EXPECT_EQ(wholeInteger<std::int64_t>(test.text, PlusSign::allowed), test.allowingPlus)
            << test.text;
    }
}

TEST(WholeNumberTest, KeepsToTheTypesRangeAndTheBase) {
    // A negative number is refused for an unsigned type instead of wrapping round to 4294967295.
    EXPECT_EQ(wholeInteger<std::uint32_t>("-1"), std::nullopt);
    EXPECT_EQ(wholeInteger<std::uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(wholeInteger<std::uint32_t>("4294967296"), std::nullopt);
    // The plus is allowed here, so it is the range that refuses: the largest value is 2147483647.
    EXPECT_EQ(wholeInteger<std::int32_t>("+2147483648", PlusSign::allowed), std::nullopt);
    // In base 8 the leading zero is an ordinary digit; the result is 493, written as an octal
    // literal.
    EXPECT_EQ(wholeInteger<std::uint16_t>("0755", PlusSign::refused, 8), 0755);
    EXPECT_EQ(wholeInteger<std::uint16_t>("8", PlusSign::refused, 8), std::nullopt);
}
