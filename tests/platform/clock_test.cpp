/*
 * Checks that the hand-moved clock carries time over day, month and year ends, and that dayOfWeek
 * agrees with known dates.
 */
#include "platform/clock.hpp"
#include "testing/manual_clock.hpp"

#include <gtest/gtest.h>

namespace zentar::platform {
namespace {

using test::ManualClock;

TEST(ManualClock, AdvanceCrossesMidnightMonthAndYear) {
    ManualClock clock(Date{1999, 12, 31}, TimeOfDay{23, 59, 30, 0});
    // 23:59:30 plus 40 seconds is 00:00:10 on the next day.
    clock.advance(40'000);
    EXPECT_EQ(clock.today().year, 2000);
    EXPECT_EQ(clock.today().month, 1);
    EXPECT_EQ(clock.today().day, 1);
    EXPECT_EQ(clock.today().dayOfWeek, 6);  // a Saturday
    EXPECT_EQ(clock.timeOfDay().minute, 0);
    EXPECT_EQ(clock.timeOfDay().second, 10);
    EXPECT_EQ(clock.steadyMilliseconds(), 40'000);
}

TEST(ManualClock, PausesAreRecordedAndMoveTime) {
    ManualClock clock(Date{2000, 2, 28}, TimeOfDay{23, 59, 59, 95});
    // 59.95 s plus one second passes midnight and leaves the hundredths at 95.
    clock.pause(1000);
    clock.pause(0);
    EXPECT_EQ(clock.pauses(), (std::vector<int>{1000, 0}));
    EXPECT_EQ(clock.today().day, 29);  // 2000 is a leap year
    EXPECT_EQ(clock.timeOfDay().second, 0);
    EXPECT_EQ(clock.timeOfDay().hundredths, 95);
}

// Sunday is 0, so the three dates are a Sunday, a Monday and a Tuesday.
TEST(DayOfWeek, KnownDates) {
    EXPECT_EQ(dayOfWeek(1993, 7, 4), 0);
    EXPECT_EQ(dayOfWeek(1900, 1, 1), 1);
    EXPECT_EQ(dayOfWeek(2026, 12, 22), 2);
}

}  // namespace
}  // namespace zentar::platform
