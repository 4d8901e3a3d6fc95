/*
 * Converts a player record to and from its fixed 288-byte form and applies the rules for a new
 * caller and a new day. The encoder and the decoder go through the same offsets with matching put
 * and get helpers, so a change to a field in one needs the same change in the other.
 */
#include "records/player_record.hpp"

#include <utility>

namespace zentar::records {

namespace o = player_offset;

PlayerRecordBytes encodePlayerRecord(const PlayerRecord& r) {
    PlayerRecordBytes b{};
    putShortString(b, o::kName, r.name);
    putI32(b, o::kMoney, r.money);
    putI32(b, o::kLosses, r.losses);
    b[o::kPlayMode] = static_cast<std::uint8_t>(r.playMode);
    putI32(b, o::kBet, r.bet);
    b[o::kSoundOn] = r.soundOn ? 1 : 0;
    putI32(b, o::kTotalNet, r.totalNet);
    putI32(b, o::kTotalLoss, r.totalLoss);
    putDate(b, o::kLastPlayed, r.lastPlayed);
    putU16(b, o::kTurnsLeft, r.turnsLeft);
    return b;
}

bool decodePlayerRecord(std::span<const std::uint8_t> b, PlayerRecord& r) {
    if (b.size() < kPlayerRecordSize) return false;
    // Fields gather in a local and move over at the end, so an exception while the name is built
    // leaves r unchanged.
    PlayerRecord out;
    out.name = getShortString(b, o::kName);
    out.money = getI32(b, o::kMoney);
    out.losses = getI32(b, o::kLosses);
    out.playMode = static_cast<char>(b[o::kPlayMode]);
    out.bet = getI32(b, o::kBet);
    out.soundOn = b[o::kSoundOn] != 0;
    out.totalNet = getI32(b, o::kTotalNet);
    out.totalLoss = getI32(b, o::kTotalLoss);
    out.lastPlayed = getDate(b, o::kLastPlayed);
    out.turnsLeft = getU16(b, o::kTurnsLeft);
    r = std::move(out);
    return true;
}

PlayerRecord newPlayerRecord(std::string_view name, std::int32_t startingMoney,
                             std::uint16_t dailyTurns, const platform::Date& today) {
    PlayerRecord r;
    // Cut to 255 characters already here, so the record in memory equals what encoding and
    // decoding it gives back.
    r.name = std::string(name.substr(0, kShortStringFieldSize - 1));
    r.money = startingMoney;
    r.losses = 0;
    r.playMode = kPlayForPoints;
    r.bet = 10;
    r.soundOn = true;
    r.totalNet = 0;
    r.totalLoss = 0;
    r.lastPlayed = recordDate(today);
    r.lastPlayed.year = static_cast<std::uint16_t>(r.lastPlayed.year - 1);
    r.turnsLeft = dailyTurns;
    return r;
}

bool refreshDailyTurns(PlayerRecord& record, std::uint16_t lastPlayedDayNumber,
                       std::uint16_t todayDayNumber, std::uint16_t dailyTurns) {
    // lastPlayed is not updated here, so a second call with the same unequal numbers fills the
    // turns again.
    if (lastPlayedDayNumber == todayDayNumber) return false;
    record.turnsLeft = dailyTurns;
    return true;
}

}  // namespace zentar::records
