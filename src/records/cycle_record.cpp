/*
 * Turns the cycle record into its on-disk bytes and back, and decides from day numbers and money
 * alone when a cycle is over and who gets a fresh stake.
 */
#include "records/cycle_record.hpp"

#include <utility>

namespace zentar::records {

namespace o = cycle_offset;

CycleRecordBytes encodeCycleRecord(const CycleRecord& r) {
    CycleRecordBytes b{};
    putDate(b, o::kStartDate, r.startDate);
    putShortString(b, o::kTopName, r.topName);
    putI32(b, o::kTopAmount, r.topAmount);
    return b;
}

bool decodeCycleRecord(std::span<const std::uint8_t> b, CycleRecord& r) {
    if (b.size() < kCycleRecordSize) return false;
    CycleRecord out;
    out.startDate = getDate(b, o::kStartDate);
    out.topName = getShortString(b, o::kTopName);
    out.topAmount = getI32(b, o::kTopAmount);
    r = std::move(out);
    return true;
}

CycleRecord newCycleRecord(const platform::Date& today) {
    return CycleRecord{recordDate(today), std::string(kNobodyYet), 0};
}

std::uint16_t cycleElapsedDays(std::uint16_t startDayNumber, std::uint16_t todayDayNumber) {
    // The subtraction is done in int; the cast brings it back modulo 65536, so a start of 65530
    // and a today of 4 give 10.
    return static_cast<std::uint16_t>(todayDayNumber - startDayNumber);
}

bool cycleHasEnded(std::uint16_t startDayNumber, std::uint16_t todayDayNumber,
                   std::uint16_t cycleLength) {
    // With length 7 and start day 100, day 107 gives 7 < 7, still running, and day 108 ends it.
    return cycleLength < cycleElapsedDays(startDayNumber, todayDayNumber);
}

bool applyStakeReset(PlayerRecord& player, std::uint16_t cycleLength, std::int32_t startingMoney) {
    if (cycleLength != 0 && player.money >= 1) return false;
    player.money = startingMoney;
    player.losses = 0;
    return true;
}

}  // namespace zentar::records
