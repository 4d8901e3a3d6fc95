/*
 * Checks the 16-bit day count, which is 0 on 1 January 1900, against known dates and then by
 * moving a manual clock one day at a time until the count wraps to 0 on 7 June 2079.
 */
#include "records/day_number.hpp"
#include "testing/manual_clock.hpp"

#include <gtest/gtest.h>

namespace zentar::records {
namespace {

TEST(DayNumber, KnownDates) {
    struct Case {
        std::uint16_t day, month, year, number;
    } cases[] = {
        {1, 1, 1900, 0},     {31, 1, 1900, 30},     {1, 2, 1900, 31},    {28, 2, 1900, 58},
        {1, 3, 1900, 59},    {1, 3, 1901, 424},     {1, 3, 1904, 1520},  {29, 2, 1904, 1519},
        {1, 1, 1980, 29219}, {31, 12, 1999, 36523}, {1, 1, 2000, 36524}, {29, 2, 2000, 36583},
        {1, 3, 2000, 36584}, {4, 7, 1993, 34152},   {6, 6, 2079, 65535}, {7, 6, 2079, 0},
        {8, 6, 2079, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayNumber(c.day, c.month, c.year), c.number)
            << c.day << "." << c.month << "." << c.year;
    }
}

TEST(DayNumber, ConsecutiveDaysAreConsecutiveNumbers) {
    // Walks every day from 1 March 1900 to the wrap and checks each step is one.
    test::ManualClock clock(platform::Date{1900, 3, 1}, platform::TimeOfDay{});
    std::uint16_t previous = todayDayNumber(clock);
    EXPECT_EQ(previous, 59);
    // From 59 it takes 65476 steps to reach 65535; the extra one crosses the wrap.
    for (int i = 0; i < 65535 - 59 + 1; ++i) {
        clock.advance(24LL * 3600 * 1000);
        const std::uint16_t next = todayDayNumber(clock);
        // The subtraction is done in int, so the cast is what makes the wrap count as one step: 0
        // - 65535 is -65535, which becomes 1 in 16 bits.
        ASSERT_EQ(static_cast<std::uint16_t>(next - previous), 1)
            << clock.today().day << "." << clock.today().month << "." << clock.today().year;
        previous = next;
    }
    EXPECT_EQ(previous, 0);  // 7 June 2079
    EXPECT_EQ(clock.today().year, 2079);
}

}  // namespace
}  // namespace zentar::records
