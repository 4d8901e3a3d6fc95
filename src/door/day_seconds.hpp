#pragma once
// Times of day as whole seconds since midnight, and the seconds between two of
// them with one midnight bridged: the arithmetic of the waits that watch a clock
// (readKey's limits, chat's minute).

#include <cstdint>

#include "platform/clock.hpp"

namespace zentar::door {

inline constexpr std::int32_t kSecondsPerDay = 86400;

constexpr std::int32_t wholeSeconds(int hour, int minute, int second) {
    return hour * 3600 + minute * 60 + second;
}

// The hundredths do not count.
constexpr std::int32_t wholeSeconds(const platform::TimeOfDay& t) {
    return wholeSeconds(t.hour, t.minute, t.second);
}

// Seconds from `start` to `now`, both seconds of the day; one midnight bridged.
constexpr std::int32_t secondsSince(std::int32_t start, std::int32_t now) {
    return now >= start ? now - start : now + kSecondsPerDay - start;
}

// Milliseconds from `now` until the time of day reaches the whole second
// `seconds` ahead (seconds >= 1).
constexpr int msUntilSecondsAhead(const platform::TimeOfDay& now, std::int32_t seconds) {
    return static_cast<int>(seconds * 1000 - now.hundredths * 10);
}

}  // namespace zentar::door
