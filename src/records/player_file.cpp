#include "records/player_file.hpp"

#include <optional>

#include "platform/dos_mode.hpp"
#include "support/file_exists.hpp"
#include "support/program_end.hpp"
#include "support/record_file.hpp"
#include "support/shared_files.hpp"

namespace zentar::records {

namespace {

constexpr std::uint16_t kRecordSize = static_cast<std::uint16_t>(kPlayerRecordSize);

std::uint32_t recordOffset(std::uint32_t index) {
    return index * static_cast<std::uint32_t>(kPlayerRecordSize);
}

// Reads record `index`, where the file is positioned, under its own lock. Empty
// when the record is cut short by the end of the file.
std::optional<PlayerRecord> readLocked(support::FileAccess& files, support::RecordFile& file,
                                       std::uint32_t index) {
    if (support::lockRegion(files, file.handle(), recordOffset(index), kPlayerRecordSize) != 0)
        support::dataFileError(files, kPlayersReadError);
    PlayerRecordBytes bytes{};
    const std::size_t got = file.readBlock(bytes);
    support::unlockRegion(files, file.handle(), recordOffset(index), kPlayerRecordSize);
    PlayerRecord record;
    if (got != 1 || !decodePlayerRecord(bytes, record)) return std::nullopt;
    return record;
}

// Looks through the whole records from `from` on for `name`; `searched` ends as
// the number of whole records the search has seen.
std::optional<std::uint32_t> search(support::FileAccess& files, support::RecordFile& file,
                                    std::string_view name, std::uint32_t from,
                                    std::uint32_t& searched, PlayerRecord& found) {
    std::uint32_t count = file.size();
    file.seek(from);  // then record after record: each read moves on by one
    for (std::uint32_t i = from;; ++i) {
        if (i >= count) {
            // Take in what other nodes appended while we were reading.
            count = file.size();
            if (i >= count) {
                searched = i;
                return std::nullopt;
            }
        }
        std::optional<PlayerRecord> record = readLocked(files, file, i);
        if (record && record->name == name) {
            found = std::move(*record);
            searched = i + 1;
            return i;
        }
    }
}

void writeLocked(support::FileAccess& files, support::RecordFile& file, std::uint32_t index,
                 const PlayerRecord& record) {
    if (support::lockRegion(files, file.handle(), recordOffset(index), kPlayerRecordSize) != 0)
        support::dataFileError(files, kPlayersLockForWriteError);
    file.seek(index);
    file.write(encodePlayerRecord(record));
    support::unlockRegion(files, file.handle(), recordOffset(index), kPlayerRecordSize);
}

}  // namespace

std::uint32_t loadPlayer(support::FileAccess& files, std::string_view userName,
                         const NewPlayerTerms& terms, const platform::Date& today,
                         PlayerRecord& player, std::string_view fileName) {
    const std::string_view name = userName.substr(0, kShortStringFieldSize - 1);
    constexpr std::uint16_t kAccess = platform::kAccessReadWrite;
    constexpr std::uint16_t kSharing = platform::kDenyNone;

    support::RecordFile file;
    if (support::fileExists(files, fileName)) {
        if (!support::openRecordFileShared(files, file, fileName, kRecordSize, kAccess, kSharing))
            support::dataFileError(files, kPlayersReadError);
    } else if (!support::openOrCreateRecordFileShared(files, file, fileName, kRecordSize, kAccess,
                                                      kSharing)) {
        support::dataFileError(files, kPlayersCreateError);
    }

    PlayerRecord found;
    std::uint32_t searched = 0;
    if (const auto index = search(files, file, name, 0, searched, found)) {
        file.close();
        player = std::move(found);
        return *index;
    }

    // Append: from here until the new record is written no other node can count
    // the records and choose an index. The gate is held for one search of the
    // records appended meanwhile and one write, so it is waited for in short steps.
    if (support::lockShortHeld(files, file.handle(), kPlayerAppendGate, 1, kAppendGateWaitMs) != 0)
        support::dataFileError(files, kPlayersLockForWriteError);
    if (const auto index = search(files, file, name, searched, searched, found)) {
        support::unlockRegion(files, file.handle(), kPlayerAppendGate, 1);
        file.close();
        player = std::move(found);
        return *index;
    }
    // A record cut short at the end of the file (a write torn by a crash or a
    // full disk) is no record: the new one goes over it. Written after it
    // instead, the gap would read as 0 and make the torn record whole, and a
    // later search would find it before the new one.
    const std::uint32_t index = file.byteSize() / kPlayerRecordSize;
    if (index >= kMaxPlayerRecords) support::dataFileError(files, kPlayersLockForWriteError);
    PlayerRecord created = newPlayerRecord(name, terms.startingMoney, terms.dailyTurns, today);
    writeLocked(files, file, index, created);
    support::unlockRegion(files, file.handle(), kPlayerAppendGate, 1);
    file.close();
    player = std::move(created);
    return index;
}

void savePlayer(support::FileAccess& files, std::uint32_t playerIndex, const platform::Date& today,
                PlayerRecord& player, std::string_view fileName) {
    player.lastPlayed = recordDate(today);
    player.losses = 0;
    support::RecordFile file;
    if (!support::openRecordFileShared(files, file, fileName, kRecordSize,
                                       platform::kAccessReadWrite, platform::kDenyNone))
        support::dataFileError(files, kPlayersReadError);
    writeLocked(files, file, playerIndex, player);
    file.close();
}

}  // namespace zentar::records
