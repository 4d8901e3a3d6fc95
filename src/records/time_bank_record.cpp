/*
 * Reads and replaces the 16-bit minutes inside a 256-byte record, and does the wrap-around sums
 * that turn a stored value into an offset and the offset back into a value.
 */
#include "records/time_bank_record.hpp"

#include <algorithm>

#include "records/record_bytes.hpp"

namespace zentar::records {

std::uint16_t TimeBankRecord::value() const {
    return getU16(bytes, kTimeBankValueOffset);
}

void TimeBankRecord::setValue(std::uint16_t minutes) {
    putU16(bytes, kTimeBankValueOffset, minutes);
}

bool decodeTimeBankRecord(std::span<const std::uint8_t> b, TimeBankRecord& record) {
    if (b.size() < kTimeBankRecordSize) return false;
    std::copy_n(b.begin(), kTimeBankRecordSize, record.bytes.begin());
    return true;
}

std::int16_t timeBankOffset(std::uint16_t storedValue, std::int16_t minutesLeft) {
    // Stored 10 with 30 minutes left wraps to 65516, which is -20 as signed;
    // timeBankValueAtExit(-20, 25) then gives 5.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(storedValue - static_cast<std::uint16_t>(minutesLeft)));
}

std::uint16_t timeBankValueAtExit(std::int16_t offset, std::int16_t minutesLeft) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(offset) +
                                      static_cast<std::uint16_t>(minutesLeft));
}

}  // namespace zentar::records
