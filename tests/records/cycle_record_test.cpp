/*
 * Checks the in-memory side of the cycle record: its 268-byte encoding, the test for a cycle's end
 * and the stake reset that goes with it. The golden buffers fix the layout, with four
 * little-endian 16-bit date words at 0, a length byte and up to 255 characters at 8, and a 32-bit
 * amount at 264. The cycle and stake rules are tables of cases around their limits.
 */
#include "records/cycle_record.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace zentar::records {
namespace {

// Does not check the size: the caller has to leave room in b for all the values from at on.
void setBytes(std::vector<std::uint8_t>& b, std::size_t at, std::initializer_list<int> values) {
    for (int v : values)
        b[at++] = static_cast<std::uint8_t>(v);
}

TEST(CycleRecord, NewRecordEncodesEveryFieldAtItsOffset) {
    std::vector<std::uint8_t> golden(268, 0);
    setBytes(golden, 0, {0xCB, 0x07, 0x0C, 0x00, 0x1F, 0x00, 0x00, 0x00});  // 12-31-1995, Sunday
    setBytes(golden, 8, {11, 'N', 'o', 'b', 'o', 'd', 'y', ' ', 'y', 'e', 't', '!'});
    // topAmount 0 at 264 stays 0.
    const CycleRecord fresh = newCycleRecord(platform::Date{1995, 12, 31, 0});
    const CycleRecordBytes bytes = encodeCycleRecord(fresh);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), golden);
}

TEST(CycleRecord, DecodesALeaderAndTheAmountAtTheEnd) {
    // The 0x55 filler stands in the bytes that decoding must pass over, so any of it reaching the
    // name or amount would show.
    std::vector<std::uint8_t> golden(268, 0x55);
    setBytes(golden, 0, {0xD0, 0x07, 0x02, 0x00, 0x1D, 0x00, 0x02, 0x00});  // 02-29-2000, Tuesday
    setBytes(golden, 8, {4, 'Z', 'e', 'd', ' '});     // the leader's trailing blank is kept
    setBytes(golden, 264, {0xFB, 0xFF, 0xFF, 0x7F});  // 0x7FFFFFFB
    CycleRecord r;
    ASSERT_TRUE(decodeCycleRecord(golden, r));
    EXPECT_EQ(r.startDate, (RecordDate{2000, 2, 29, 2}));
    EXPECT_EQ(r.topName, "Zed ");
    EXPECT_EQ(r.topAmount, 0x7FFFFFFB);
    // Re-encoding zeroes the insignificant tail of the name field and nothing else.
    std::vector<std::uint8_t> expected = golden;
    // The name starts after its length byte at 9 and has 4 characters, so its unused part runs
    // from 13 up to the amount at 264.
    for (std::size_t i = 13; i < 264; ++i)
        expected[i] = 0;
    const CycleRecordBytes again = encodeCycleRecord(r);
    EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.end()), expected);
}

TEST(CycleRecord, NegativeAmountAndLongNameRoundTrip) {
    // 255 is the most a length byte can say, and 9 + 255 = 264 fills the name field right up to
    // the amount.
    CycleRecord r{{2079, 6, 6, 2}, std::string(255, '\xDB'), -123456};
    CycleRecord back;
    ASSERT_TRUE(decodeCycleRecord(encodeCycleRecord(r), back));
    EXPECT_EQ(back, r);
}

TEST(CycleRecord, ShortBufferIsReportedAndLeavesTheRecord) {
    const CycleRecordBytes bytes = encodeCycleRecord(newCycleRecord(platform::Date{}));
    CycleRecord r{{1, 2, 3, 4}, "kept", 9};
    const CycleRecord before = r;
    // One byte less than a record is already too short, and the target must not be half filled.
    EXPECT_FALSE(decodeCycleRecord(std::span(bytes).first(267), r));
    EXPECT_EQ(r, before);
}

TEST(CycleEnd, SixteenBitElapsedDaysAgainstTheLength) {
    // Being constexpr lets d + 7, which is an int, initialize a 16-bit member inside braces
    // without a narrowing error.
    constexpr std::uint16_t d = 40000;
    // A cycle has ended when today - start, taken modulo 65536, is greater than the length. From
    // 65530 to 3 that is 9 days, which is past 7 but not past 9. A start one day ahead gives
    // 65535, greater than any length but 65535 itself.
    struct Case {
        std::uint16_t start, today, length;
        bool ended;
    } const cases[] = {
        {d, d, 7, false},
        {d, d + 7, 7, false},  // the day the cycle's last day ends: not yet
        {d, d + 8, 7, true},
        {d, d, 0, false},     // length 0: not on the same day
        {d, d + 1, 0, true},  // but on any later one
        {d, d - 1, 7, true},  // a start after today (clock moved back): at once
        {d, d - 1, 65534, true},
        {65530, 3, 7, true},  // across the wrap: 9 days
        {65530, 3, 9, false},
        {d, d - 1, 65535, false},  // the longest length never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.today) + " " +
                     std::to_string(c.length));
        EXPECT_EQ(cycleHasEnded(c.start, c.today, c.length), c.ended);
    }
    EXPECT_EQ(cycleElapsedDays(d, d - 1), 65535);
}

TEST(StakeReset, PositiveLengthRestakesOnlyTheBroke) {
    // With a positive length a player is restaked at 0 or below, so 1 is still enough to go on
    // with. Length 0 restakes whatever the money is.
    struct Case {
        std::uint16_t length;
        std::int32_t money;
        bool reset;
    } const cases[] = {
        {7, 250, false}, {7, 1, false}, {7, 0, true}, {7, -40, true}, {0, 250, true}, {0, -1, true},
    };
    for (const Case& c : cases) {
        PlayerRecord p;
        p.money = c.money;
        // A value other than 0, so that clearing the losses with a reset, and leaving them without
        // one, can be told apart.
        p.losses = 77;
        EXPECT_EQ(applyStakeReset(p, c.length, 5000), c.reset) << c.length << " " << c.money;
        EXPECT_EQ(p.money, c.reset ? 5000 : c.money);
        EXPECT_EQ(p.losses, c.reset ? 0 : 77);
    }
}

}  // namespace
}  // namespace zentar::records
