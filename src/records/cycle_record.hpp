#pragma once
// The record of CYCLE.DAT: 268 bytes, little-endian, no gaps. It holds the first
// day of the running play cycle and the leader of the last finished one. This file
// holds the layout, its encoding and the cycle's pure rules; reading, creating and
// rolling over under locks are the cycle file's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "records/player_record.hpp"
#include "records/record_bytes.hpp"

namespace zentar::records {

inline constexpr std::size_t kCycleRecordSize = 268;

namespace cycle_offset {
inline constexpr std::size_t kStartDate = 0;  // year, month, day, dayOfWeek
inline constexpr std::size_t kTopName = 8;    // ShortString, 256 bytes
inline constexpr std::size_t kTopAmount = 264;
inline constexpr std::size_t kEnd = 268;
}  // namespace cycle_offset

static_assert(cycle_offset::kStartDate + kDateFieldSize == cycle_offset::kTopName);
static_assert(cycle_offset::kTopName + kShortStringFieldSize == cycle_offset::kTopAmount);
static_assert(cycle_offset::kTopAmount + 4 == cycle_offset::kEnd);
static_assert(cycle_offset::kEnd == kCycleRecordSize);

// The leader's name before the first rollover.
inline constexpr std::string_view kNobodyYet = "Nobody yet!";

struct CycleRecord {
    RecordDate startDate;        // first day of the running cycle
    std::string topName;         // leader of the last finished cycle, CP437
    std::int32_t topAmount = 0;  // that leader's winnings
    bool operator==(const CycleRecord&) const = default;
};

using CycleRecordBytes = std::array<std::uint8_t, kCycleRecordSize>;

// The 268 bytes of `record`; a name over 255 characters is cut to 255 and the
// unused bytes of the name field are 0.
CycleRecordBytes encodeCycleRecord(const CycleRecord& record);

// Reads the first 268 bytes of `bytes` into `record`. Returns false, leaving
// `record` as it was, when fewer than 268 bytes are given.
bool decodeCycleRecord(std::span<const std::uint8_t> bytes, CycleRecord& record);

// The record of a first start-up: the cycle starts today, "Nobody yet!", 0.
CycleRecord newCycleRecord(const platform::Date& today);

// Days since the cycle's start day, as a 16-bit difference without sign: a start
// day after today gives a very large number.
std::uint16_t cycleElapsedDays(std::uint16_t startDayNumber, std::uint16_t todayDayNumber);

// The end-of-cycle test: a cycle of length L ends at the first start-up at least
// L + 1 days after its start day (cycleLength < elapsed, both unsigned). A length
// of 0 ends it on any later day; a start day after today ends it at once.
bool cycleHasEnded(std::uint16_t startDayNumber, std::uint16_t todayDayNumber,
                   std::uint16_t cycleLength);

// The stake reset a rollover applies to every player record: with a cycle length
// of 0 every player, otherwise a player whose money is below 1, gets
// startingMoney and 0 losses. Returns whether the record changed hands a stake.
bool applyStakeReset(PlayerRecord& player, std::uint16_t cycleLength, std::int32_t startingMoney);

}  // namespace zentar::records
