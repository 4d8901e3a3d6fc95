#pragma once
// One caller's record of PLAYERS.DAT: 288 bytes, little-endian, no gaps. Record n
// of the file lies at n * 288. This file holds the layout, its encoding and the
// record's pure rules; searching, appending and saving under locks are the
// player file's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "records/record_bytes.hpp"

namespace zentar::records {

inline constexpr std::size_t kPlayerRecordSize = 288;

// Field offsets within the record.
namespace player_offset {
inline constexpr std::size_t kName = 0;  // ShortString, 256 bytes
inline constexpr std::size_t kMoney = 256;
inline constexpr std::size_t kLosses = 260;
inline constexpr std::size_t kPlayMode = 264;
inline constexpr std::size_t kBet = 265;
inline constexpr std::size_t kSoundOn = 269;
inline constexpr std::size_t kTotalNet = 270;
inline constexpr std::size_t kTotalLoss = 274;
inline constexpr std::size_t kLastPlayed = 278;  // year, month, day, dayOfWeek
inline constexpr std::size_t kTurnsLeft = 286;
inline constexpr std::size_t kEnd = 288;
}  // namespace player_offset

static_assert(player_offset::kLastPlayed + kDateFieldSize == player_offset::kTurnsLeft);
static_assert(player_offset::kTurnsLeft + 2 == player_offset::kEnd);
static_assert(player_offset::kEnd == kPlayerRecordSize);

inline constexpr char kPlayForPoints = 'P';
inline constexpr char kPlayForTime = 'T';

struct PlayerRecord {
    std::string name;         // CP437, as the BBS gives it; at most 255 characters kept
    std::int32_t money = 0;   // points balance
    std::int32_t losses = 0;  // net points lost since the last save
    char playMode = kPlayForPoints;
    std::int32_t bet = 0;
    bool soundOn = false;
    std::int32_t totalNet = 0;
    std::int32_t totalLoss = 0;
    RecordDate lastPlayed;  // date of the last save
    std::uint16_t turnsLeft = 0;
    bool operator==(const PlayerRecord&) const = default;
};

using PlayerRecordBytes = std::array<std::uint8_t, kPlayerRecordSize>;

// The 288 bytes of `record`. A name over 255 characters is cut to 255; the bytes
// of the name field beyond its length are 0.
PlayerRecordBytes encodePlayerRecord(const PlayerRecord& record);

// Reads the first 288 bytes of `bytes` into `record`. Returns false, leaving
// `record` as it was, when fewer than 288 bytes are given (a truncated file).
// Any byte values decode: soundOn is true for any non-zero byte.
bool decodePlayerRecord(std::span<const std::uint8_t> bytes, PlayerRecord& record);

// A first-time caller's record: the stake, bet 10, points mode, sound on, the
// day's turns, and a last-played date of today one year back so that it never
// counts as played today.
PlayerRecord newPlayerRecord(std::string_view name, std::int32_t startingMoney,
                             std::uint16_t dailyTurns, const platform::Date& today);

// Gives fresh turns for the day: when the day numbers of the last save and of
// today differ (as 16-bit values, so a last-played date in the future counts as
// another day too), turnsLeft becomes dailyTurns. Returns whether it did.
bool refreshDailyTurns(PlayerRecord& record, std::uint16_t lastPlayedDayNumber,
                       std::uint16_t todayDayNumber, std::uint16_t dailyTurns);

}  // namespace zentar::records
