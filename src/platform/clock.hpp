#pragma once
// The one way the program reads the date and the time or waits. The system clock
// is the real one; tests use test::ManualClock (testing/), whose pauses move its
// time on at once.

#include <cstdint>
#include <functional>
#include <vector>

namespace zentar::platform {

struct Date {
    int year = 1980;    // four digits
    int month = 1;      // 1 to 12
    int day = 1;        // 1 to 31
    int dayOfWeek = 2;  // 0 Sunday to 6 Saturday
};

struct TimeOfDay {
    int hour = 0;        // 0 to 23
    int minute = 0;      // 0 to 59
    int second = 0;      // 0 to 59
    int hundredths = 0;  // 0 to 99
};

// Seconds since midnight, with the hundredths as a fraction.
inline double secondsOfDay(const TimeOfDay& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date today() = 0;
    virtual TimeOfDay timeOfDay() = 0;
    // Milliseconds of a steady count that never goes back (for deadlines).
    virtual std::int64_t steadyMilliseconds() = 0;
    // Waits `milliseconds` (0 or less returns at once).
    virtual void pause(int milliseconds) = 0;
    // Whether the clock's time is the machine's steady time, so that a wait may
    // block in the kernel for a time measured on it instead of pausing on the
    // clock. False for clocks that tests move by hand.
    virtual bool isRealTime() const { return false; }
};

// The machine's steady time (CLOCK_MONOTONIC) in milliseconds, as SystemClock
// gives it.
std::int64_t steadyMilliseconds();

// The local date and time of the machine.
class SystemClock final : public Clock {
  public:
    Date today() override;
    TimeOfDay timeOfDay() override;
    std::int64_t steadyMilliseconds() override;
    void pause(int milliseconds) override;
    bool isRealTime() const override { return true; }
};

// Day of week (0 Sunday) of a Gregorian date.
int dayOfWeek(int year, int month, int day);

}  // namespace zentar::platform
