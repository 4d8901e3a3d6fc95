/*
 * Checks how a caller's minutes are carried through a call in 16-bit arithmetic, and how they sit
 * in a 256-byte record. The offset is the stored value less the minutes at the start; adding the
 * minutes at exit gives the value to write. Decoding fills a record, whose value can then be
 * replaced without disturbing its neighbours.
 */
#include "records/time_bank_record.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentar::records {
namespace {

// Both steps work modulo 65536: 65530 - 5 is 65525, held as -11, and -11 + 20 gives 9.
TEST(TimeBank, MinutesWonDuringTheCallAreCarriedIn) {
    struct Case {
        std::uint16_t stored;
        std::int16_t atStart, atExit;
        std::int16_t offset;
        std::uint16_t written;
    } const cases[] = {
        {100, 60, 70, 40, 110},    // ten minutes won
        {100, 60, 60, 40, 100},    // left without spinning
        {100, 60, 45, 40, 85},     // fifteen minutes used playing for points
        {10, 60, 30, -50, 65516},  // below zero wraps
        {65530, 5, 20, -11, 9},    // above 65535 wraps
        {0, -3, 2, 3, 5},          // a negative start is still 16-bit arithmetic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.atStart));
        const std::int16_t offset = timeBankOffset(c.stored, c.atStart);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(timeBankValueAtExit(offset, c.atExit), c.written);
    }
}

TEST(TimeBank, OnlyBytesSixAndSevenChange) {
    std::vector<std::uint8_t> file(300);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    file[6] = 0x64;  // 100 minutes, little-endian
    file[7] = 0x00;

    TimeBankRecord record;
    ASSERT_TRUE(decodeTimeBankRecord(file, record));
    EXPECT_EQ(record.value(), 100);
    // The two bytes differ, so storing them in the wrong order would show.
    record.setValue(0xABCD);
    for (std::size_t i = 0; i < kTimeBankRecordSize; ++i) {
        if (i == 6)
            EXPECT_EQ(record.bytes[i], 0xCD);
        else if (i == 7)
            EXPECT_EQ(record.bytes[i], 0xAB);
        else
            EXPECT_EQ(record.bytes[i], file[i]) << i;
    }
}

TEST(TimeBank, ShortRecordIsReportedAndLeavesTheRecord) {
    std::vector<std::uint8_t> file(255, 1);
    TimeBankRecord record;
    // The 9s differ from the file's 1s, so a copy begun before the length check would show.
    record.bytes.fill(9);
    EXPECT_FALSE(decodeTimeBankRecord(file, record));
    EXPECT_EQ(record.bytes[0], 9);
    EXPECT_EQ(record.bytes[255], 9);
}

}  // namespace
}  // namespace zentar::records
