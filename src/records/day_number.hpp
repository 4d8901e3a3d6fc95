#pragma once
// Calendar dates as day numbers: days since 1 January 1900 in 16 bits, so that
// differences of dates are subtractions. 6 June 2079 is day 65535 and the next
// day wraps to 0; take differences modulo 65536 too. Every fourth year is a leap
// year, which is right for every date the 16 bits reach.

#include <cstdint>

#include "platform/clock.hpp"

namespace zentar::records {

// The day number of `day` (1-31) `month` (1-12) `year` (four digits).
std::uint16_t dayNumber(std::uint16_t day, std::uint16_t month, std::uint16_t year);

// The day number of the clock's date.
std::uint16_t todayDayNumber(platform::Clock& clock);

}  // namespace zentar::records
