/*
 * Tests ParseWholeNumber, which accepts surrounding blanks, one optional sign and decimal digits
 * only. Values beyond int64_t are held at its maximum or that maximum's negation.
 * DelayTimeFromText clamps the parsed value into 0 through 1000000 and maps unparsable text to 0.
 */
#include "core/wholenumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WholeNumber, ParsesOnlyWholeDecimalNumbers) {
    const int64_t big = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* Text;
        std::optional<int64_t> Value;
    };
    const Case cases[] = {
        {"1500", 1500},
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"007", 7},
        {"99999999999999999999999", big},  // too long for any integer: still a number above the range
        {"-99999999999999999999999", -big},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 000", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(WholeNumber, DelayTimeIsBroughtIntoItsRange) {
    EXPECT_EQ(DelayTimeFromText("1500"), 1500);
    EXPECT_EQ(DelayTimeFromText("1000000"), 1000000);
    // The upper bound is inclusive: 1000000 passes through, and one more is cut back to it.
    EXPECT_EQ(DelayTimeFromText("1000001"), 1000000);
    EXPECT_EQ(DelayTimeFromText("4294967296"), 1000000);  // would wrap to 0 in 32 bits
    EXPECT_EQ(DelayTimeFromText("-1"), 0);
    EXPECT_EQ(DelayTimeFromText("letters"), 0);
    EXPECT_EQ(DelayTimeFromText(""), 0);
}

}  // namespace
