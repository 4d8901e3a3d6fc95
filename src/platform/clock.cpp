/*
 * Reads the kernel's clocks for the program: wall time turned into local dates and times of day,
 * and a monotonic count for deadlines.
 */
#include "platform/clock.hpp"

#include <ctime>

#include "platform/system_calls.hpp"

namespace zentar::platform {

int dayOfWeek(int year, int month, int day) {
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, so a leap day comes last. For 29
    // February 2024: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 = 4, Thursday.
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

}  // namespace

Date SystemClock::today() {
    const struct tm t = localNow(nullptr);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

TimeOfDay SystemClock::timeOfDay() {
    long ns = 0;
    const struct tm t = localNow(&ns);
    // A leap second can arrive as 60; it is held at 59 to keep the field's range.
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
    // 1500 ms becomes 1 s and 500,000,000 ns, since the nanoseconds must stay below a full second.
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
    retryOnInterrupt([&] { return nanosleep(&rest, &rest); });  // on with what is left
}

}  // namespace zentar::platform
