#pragma once
// Record 0 of the BBS's shared time bank, NWORK/DOORS.TMP: 256 bytes of which the
// game uses only the 16-bit minutes at offset 6. Every other byte belongs to the
// BBS and is written back exactly as it was read. All arithmetic on the minutes is
// 16-bit with wrap-around. Opening and locking the file are the time bank's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zentar::records {

inline constexpr std::size_t kTimeBankRecordSize = 256;
inline constexpr std::size_t kTimeBankValueOffset = 6;

static_assert(kTimeBankValueOffset + 2 <= kTimeBankRecordSize);

struct TimeBankRecord {
    std::array<std::uint8_t, kTimeBankRecordSize> bytes{};  // as read

    // The minutes at offset 6, little-endian.
    std::uint16_t value() const;
    // Replaces bytes 6 and 7 only.
    void setValue(std::uint16_t minutes);
};

// Takes the first 256 bytes of `bytes`. Returns false, leaving `record` as it
// was, when fewer than 256 bytes are given.
bool decodeTimeBankRecord(std::span<const std::uint8_t> bytes, TimeBankRecord& record);

// At start-up: the stored value minus the caller's minutes left, 16-bit.
std::int16_t timeBankOffset(std::uint16_t storedValue, std::int16_t minutesLeft);

// At exit: the value to store, offset plus the caller's minutes left now, 16-bit
// (the stored value at start-up moved by the minutes gained or lost since).
std::uint16_t timeBankValueAtExit(std::int16_t offset, std::int16_t minutesLeft);

}  // namespace zentar::records
