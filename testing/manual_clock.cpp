/*
 * Keeps a date, a time of day and a separate steady count that stand still until moved. A pause is
 * recorded, told to the hook and then turned into an advance, which carries milliseconds up into
 * days. Setting the date and time leaves the steady count as it was.
 */
#include "testing/manual_clock.hpp"

namespace zentar::test {

namespace {

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

ManualClock::ManualClock()
    : ManualClock(platform::Date{1993, 7, 4, 0}, platform::TimeOfDay{12, 0, 0, 0}) {}

ManualClock::ManualClock(platform::Date date, platform::TimeOfDay time) {
    set(date, time);
}

void ManualClock::set(platform::Date date, platform::TimeOfDay time) {
    // The weekday passed in is overwritten, so the 0 from the default constructor never shows.
    date.dayOfWeek = platform::dayOfWeek(date.year, date.month, date.day);
    date_ = date;
    time_ = time;
    subHundredthMs_ = 0;
}

void ManualClock::pause(int milliseconds) {
    pauses_.push_back(milliseconds);
    if (onPause) onPause(milliseconds);
    if (milliseconds > 0) advance(milliseconds);
}

void ManualClock::advance(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    steadyMs_ += milliseconds;
    std::int64_t total = subHundredthMs_ + milliseconds;
    // The time of day holds only hundredths, so the remainder is kept: with 7 ms left over,
    // advancing 25 makes 32, which adds 3 hundredths and keeps 2.
    subHundredthMs_ = total % 10;
    std::int64_t hundredths = time_.hundredths + total / 10;
    std::int64_t seconds = time_.second + hundredths / 100;
    std::int64_t minutes = time_.minute + seconds / 60;
    std::int64_t hours = time_.hour + minutes / 60;
    std::int64_t days = hours / 24;
    time_ = {static_cast<int>(hours % 24), static_cast<int>(minutes % 60),
             static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100)};
    // Day by day, so that each month's own length counts: 28 February 1993 steps to 29, past 28,
    // and becomes 1 March.
    for (; days > 0; --days) {
        if (++date_.day > daysInMonth(date_.year, date_.month)) {
            date_.day = 1;
            if (++date_.month > 12) {
                date_.month = 1;
                ++date_.year;
            }
        }
    }
    date_.dayOfWeek = platform::dayOfWeek(date_.year, date_.month, date_.day);
}

}  // namespace zentar::test
