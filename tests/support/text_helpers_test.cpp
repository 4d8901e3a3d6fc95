/*
 * Checks the conversions between 32-bit integers and text, and the date text, each from a table of
 * cases run in a loop. EXPECT_EQ lets the loop go on after a mismatch, so one run reports every
 * wrong case.
 */
#include "support/text_helpers.hpp"
#include "testing/manual_clock.hpp"

#include <gtest/gtest.h>

namespace zentar::support {
namespace {

// The least value is written as a subtraction because C++ reads -2147483648 as a minus before
// 2147483648, which does not fit a 32-bit int.
TEST(TextHelpers, IntToText) {
    struct Case {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-5, "-5"},
        {42, "42"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intToText(c.value), c.text);
}

// Refused text gives 0, as "-0" does, so the result alone cannot tell the two apart. The sign
// comes before the $ of a hex number: "-$10" is -(1 * 16 + 0) = -16.
TEST(TextHelpers, TextToIntTakesOnlyAWholeNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"   42", 42},
        {"42 ", 0},  // the number must reach the end
        {"", 0},
        {"   ", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"-$10", -16},
        {"12abc", 0},
        {"+7", 7},
        {"-0", 0},
        {"-", 0},
        {"$", 0},
        {"\t42", 0},  // only the blank is skipped
        {"2147483647", 2147483647},
        {"2147483648", 0},  // beyond 32 signed bits
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", 0},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", 0},
        {"99999999999999999999", 0},
        {"1 2", 0},
        {"$G", 0},
        {"0042", 42},
        // Nine digits are read in one pass, more by the careful path.
        {"999999999", 999999999},
        {"-999999999", -999999999},
        {"1000000000", 1000000000},
        {"000000000042", 42},
        {"123456789x", 0},
        {"12345678 ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextHelpers, DateTextIsMonthDayYear) {
    struct Case {
        platform::Date date;
        const char* text;
    } cases[] = {
        {{1993, 7, 4}, "07-04-93"},
        {{2000, 1, 1}, "01-01-00"},
        {{2000, 12, 31}, "12-31-00"},
        {{2079, 6, 6}, "06-06-79"},
    };
    for (const auto& c : cases) {
        // dateText takes the day from the clock, so each case needs a clock set to its date.
        test::ManualClock clock(c.date, platform::TimeOfDay{});
        EXPECT_EQ(dateText(clock), c.text);
    }
}

}  // namespace
}  // namespace zentar::support
