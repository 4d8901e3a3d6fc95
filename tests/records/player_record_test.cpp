/*
 * Checks the 288-byte player record format against a byte image written out by hand, so that an
 * encoder and a decoder sharing the same mistake still fail. goldenBob and bob describe one
 * record, as bytes and as fields, and must be changed together. Encoding is compared with the
 * first and decoding with the second, and the edge cases alter a copy of one of them. The last two
 * tests cover a first-time caller's starting values and the daily refill of turns.
 */
#include "records/player_record.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace zentar::records {
namespace {

// The caller keeps `at` plus the number of values within b, since indexing does not grow the
// vector. Taking int lets bytes above 127 and characters share one list.
void setBytes(std::vector<std::uint8_t>& b, std::size_t at, std::initializer_list<int> values) {
    for (int v : values)
        b[at++] = static_cast<std::uint8_t>(v);
}

// A record written out byte by byte from the layout, every field at its offset.
std::vector<std::uint8_t> goldenBob() {
    std::vector<std::uint8_t> b(288, 0);
    setBytes(b, 0, {3, 'B', 'o', 'b'});
    setBytes(b, 256, {0x04, 0x03, 0x02, 0x01});  // money 0x01020304
    // Two's complement, lowest byte first: -2 is 0xFFFFFFFE, so FE leads.
    setBytes(b, 260, {0xFE, 0xFF, 0xFF, 0xFF});  // losses -2
    setBytes(b, 264, {'T'});                     // playMode
    // Starts at an odd offset, right after the one-byte playMode: the fields are packed without
    // padding, so a plain copy of an aligned struct would not match.
    setBytes(b, 265, {0x0D, 0x0C, 0x0B, 0x0A});  // bet 0x0A0B0C0D
    setBytes(b, 269, {1});                       // soundOn
    setBytes(b, 270, {0x9C, 0xFF, 0xFF, 0xFF});  // totalNet -100
    setBytes(b, 274, {0x64, 0x00, 0x00, 0x00});  // totalLoss 100
    setBytes(b, 278, {0xE8, 0x07});              // year 2024
    setBytes(b, 280, {0x0C, 0x00});              // month 12
    setBytes(b, 282, {0x1F, 0x00});              // day 31
    setBytes(b, 284, {0x02, 0x00});              // Tuesday
    // 48879 is 0xBEEF, above 32767, so reading the field as signed 16-bit would give -16657 and
    // fail.
    setBytes(b, 286, {0xEF, 0xBE});              // turnsLeft 48879
    return b;
}

PlayerRecord bob() {
    PlayerRecord r;
    r.name = "Bob";
    r.money = 0x01020304;
    r.losses = -2;
    r.playMode = 'T';
    r.bet = 0x0A0B0C0D;
    r.soundOn = true;
    r.totalNet = -100;
    r.totalLoss = 100;
    r.lastPlayed = {2024, 12, 31, 2};
    r.turnsLeft = 48879;
    return r;
}

TEST(PlayerRecord, EncodesEveryFieldAtItsOffset) {
    const PlayerRecordBytes bytes = encodePlayerRecord(bob());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), goldenBob());
}

TEST(PlayerRecord, DecodesTheGoldenBytesAndIgnoresTheNameFieldsTail) {
    std::vector<std::uint8_t> bytes = goldenBob();
    for (std::size_t i = 4; i < 256; ++i)
        bytes[i] = 0xAA;  // not significant beyond the length
    PlayerRecord r;
    ASSERT_TRUE(decodePlayerRecord(bytes, r));
    EXPECT_EQ(r, bob());
}

TEST(PlayerRecord, NameOf255CharactersOfAnyByteIsLossless) {
    PlayerRecord r = bob();
    r.name.clear();
    // Character i lands at byte i + 1, after the length byte, so the last one, 254, fills byte
    // 255.
    for (int i = 0; i < 255; ++i)
        r.name += static_cast<char>(i);  // NUL, CR, LF, ESC, Ctrl-Z included
    const PlayerRecordBytes bytes = encodePlayerRecord(r);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[255], 254);
    EXPECT_EQ(bytes[256], 0x04);  // the name does not reach into money
    PlayerRecord back;
    ASSERT_TRUE(decodePlayerRecord(bytes, back));
    EXPECT_EQ(back, r);
}

TEST(PlayerRecord, LongerNameIsCutTo255) {
    PlayerRecord r = bob();
    r.name = std::string(300, 'n');
    PlayerRecord back;
    ASSERT_TRUE(decodePlayerRecord(encodePlayerRecord(r), back));
    EXPECT_EQ(back.name, std::string(255, 'n'));
    EXPECT_EQ(back.money, r.money);
}

TEST(PlayerRecord, ShortBufferIsReportedAndLeavesTheRecord) {
    const std::vector<std::uint8_t> golden = goldenBob();
    // 256 ends exactly after the name field and 287 is one byte short, so a decoder that filled in
    // fields before checking the size would already have replaced the name.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256}, std::size_t{287}}) {
        PlayerRecord r = bob();
        r.name = "kept";
        const PlayerRecord before = r;
        EXPECT_FALSE(decodePlayerRecord(std::span(golden).first(size), r)) << size;
        EXPECT_EQ(r, before) << size;
    }
}

TEST(PlayerRecord, LongerBufferDecodesItsFirstRecord) {
    std::vector<std::uint8_t> two = goldenBob();
    // Filled with 0xFF so that a field read from the second record would differ from bob.
    std::vector<std::uint8_t> second(288, 0xFF);
    two.insert(two.end(), second.begin(), second.end());
    PlayerRecord r;
    ASSERT_TRUE(decodePlayerRecord(two, r));
    EXPECT_EQ(r, bob());
}

TEST(PlayerRecord, AnyNonZeroSoundByteIsOnAndIsWrittenAsOne) {
    std::vector<std::uint8_t> bytes = goldenBob();
    bytes[269] = 2;
    PlayerRecord r;
    ASSERT_TRUE(decodePlayerRecord(bytes, r));
    EXPECT_TRUE(r.soundOn);
    EXPECT_EQ(encodePlayerRecord(r)[269], 1);
    bytes[269] = 0;
    ASSERT_TRUE(decodePlayerRecord(bytes, r));
    EXPECT_FALSE(r.soundOn);
}

TEST(PlayerRecord, NewRecordForAFirstTimeCaller) {
    const PlayerRecord r = newPlayerRecord("Alice", 5000, 50, platform::Date{2024, 3, 1, 5});
    EXPECT_EQ(r.name, "Alice");
    EXPECT_EQ(r.money, 5000);
    EXPECT_EQ(r.losses, 0);
    EXPECT_EQ(r.playMode, 'P');
    EXPECT_EQ(r.bet, 10);
    EXPECT_TRUE(r.soundOn);
    EXPECT_EQ(r.totalNet, 0);
    EXPECT_EQ(r.totalLoss, 0);
    // Only the year goes back by one; weekday 5 is carried over, not recalculated for 2023.
    EXPECT_EQ(r.lastPlayed, (RecordDate{2023, 3, 1, 5}));
    EXPECT_EQ(r.turnsLeft, 50);
}

TEST(RefreshDailyTurns, AnyOtherDayGivesFreshTurns) {
    struct Case {
        std::uint16_t lastPlayed, today;
        bool refreshed;
    } const cases[] = {
        {45000, 45000, false},  // played today: keeps the turns
        {44999, 45000, true},   // yesterday
        {45001, 45000, true},   // a date in the future counts as another day
        {65535, 0, true},       // across the 16-bit wrap
        {0, 0, false},
    };
    for (const Case& c : cases) {
        PlayerRecord r = bob();
        // 3 differs from the allowance of 50, so kept and refilled turns cannot be confused.
        r.turnsLeft = 3;
        EXPECT_EQ(refreshDailyTurns(r, c.lastPlayed, c.today, 50), c.refreshed) << c.lastPlayed;
        EXPECT_EQ(r.turnsLeft, c.refreshed ? 50 : 3) << c.lastPlayed;
    }
}

}  // namespace
}  // namespace zentar::records
