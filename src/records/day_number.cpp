#include "records/day_number.hpp"

namespace zentar::records {

std::uint16_t dayNumber(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
    if (year == 1900 && month == 1) return static_cast<std::uint16_t>(day - 1);
    if (year == 1900 && month == 2) return static_cast<std::uint16_t>(day + 30);
    // Count the year from March, so that a leap day ends it.
    std::uint16_t m = 0;
    std::uint16_t y = 0;
    if (month > 2) {
        m = static_cast<std::uint16_t>(month - 3);
        y = year;
    } else {
        m = static_cast<std::uint16_t>(month + 9);
        y = static_cast<std::uint16_t>(year - 1);
    }
    y = static_cast<std::uint16_t>(y - 1900);
    // The year part in 32 bits, the month part in 16-bit unsigned arithmetic; the
    // sum keeps its low 16 bits.
    const std::int32_t years = static_cast<std::int32_t>(y) * 1461 / 4;
    const std::uint16_t months =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(153 * m + 2) / 5);
    return static_cast<std::uint16_t>(years + months + day + 58);
}

std::uint16_t todayDayNumber(platform::Clock& clock) {
    const platform::Date today = clock.today();
    return dayNumber(static_cast<std::uint16_t>(today.day), static_cast<std::uint16_t>(today.month),
                     static_cast<std::uint16_t>(today.year));
}

}  // namespace zentar::records
