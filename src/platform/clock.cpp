/*
 * Reads the machine's clocks for SystemClock and keeps a date and time moved by hand for
 * ManualClock. ManualClock::pause moves time through advance, which carries milliseconds up into
 * days and steps the date. Both set and advance work out the weekday again with dayOfWeek, but set
 * leaves the steady count alone, so changing the date never turns that count back.
 */
#include "platform/clock.hpp"

#include <cerrno>
#include <ctime>

namespace zentar::platform {

int dayOfWeek(int year, int month, int day) {
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. For 4 July 1993 the sum is 1993 + 498 - 19 + 4 + 5 + 4 = 2485, and 2485 % 7 =
    // 0, a Sunday.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

namespace {

struct tm localNow(long* nanoseconds) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm parts {};
    localtime_r(&ts.tv_sec, &parts);
    if (nanoseconds) *nanoseconds = ts.tv_nsec;
    return parts;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Date SystemClock::today() {
    const struct tm t = localNow(nullptr);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

TimeOfDay SystemClock::timeOfDay() {
    long ns = 0;
    const struct tm t = localNow(&ns);
    // A leap second can give 60, which is cut to 59 to stay within TimeOfDay's range.
    return {t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, static_cast<int>(ns / 10'000'000)};
}

std::int64_t steadyMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::int64_t SystemClock::steadyMilliseconds() {
    return platform::steadyMilliseconds();
}

void SystemClock::pause(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
    // nanosleep writes the time left back into rest, so a signal does not restart the full wait.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

ManualClock::ManualClock() : ManualClock(Date{1993, 7, 4, 0}, TimeOfDay{12, 0, 0, 0}) {}

ManualClock::ManualClock(Date date, TimeOfDay time) {
    set(date, time);
}

void ManualClock::set(Date date, TimeOfDay time) {
    date.dayOfWeek = dayOfWeek(date.year, date.month, date.day);
    date_ = date;
    time_ = time;
    subHundredthMs_ = 0;
}

void ManualClock::pause(int milliseconds) {
    pauses_.push_back(milliseconds);
    // Called before the time moves, so the callback still sees the time at which the pause began.
    if (onPause) onPause(milliseconds);
    if (milliseconds > 0) advance(milliseconds);
}

void ManualClock::advance(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    steadyMs_ += milliseconds;
    // Milliseconds below a hundredth are carried over: with 7 left and 25 added, 32 gives 3
    // hundredths and leaves 2.
    std::int64_t total = subHundredthMs_ + milliseconds;
    subHundredthMs_ = total % 10;
    std::int64_t hundredths = time_.hundredths + total / 10;
    std::int64_t seconds = time_.second + hundredths / 100;
    std::int64_t minutes = time_.minute + seconds / 60;
    std::int64_t hours = time_.hour + minutes / 60;
    std::int64_t days = hours / 24;
    time_ = {static_cast<int>(hours % 24), static_cast<int>(minutes % 60),
             static_cast<int>(seconds % 60), static_cast<int>(hundredths % 100)};
    for (; days > 0; --days) {
        if (++date_.day > daysInMonth(date_.year, date_.month)) {
            date_.day = 1;
            if (++date_.month > 12) {
                date_.month = 1;
                ++date_.year;
            }
        }
    }
    date_.dayOfWeek = dayOfWeek(date_.year, date_.month, date_.day);
}

}  // namespace zentar::platform
