#include "records/player_file.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/dos_mode.hpp"
#include "platform/page_buffer.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/record_file.hpp"
#include "support/shared_files.hpp"
#include "support/write_journal.hpp"

namespace zentar::records {

namespace {

constexpr std::uint16_t kRecordSize = static_cast<std::uint16_t>(kPlayerRecordSize);

std::uint32_t recordOffset(std::uint32_t index) {
    return index * static_cast<std::uint32_t>(kPlayerRecordSize);
}

// Records read in one go by the search: large enough that the system calls per
// record vanish, small enough to stay in the cache.
constexpr std::uint32_t kSearchBlockRecords = 1024;

// Whether the record in `bytes` belongs to `name`, compared as decoding would
// give the name, without decoding the rest.
bool holdsName(std::span<const std::uint8_t> bytes, std::string_view name) {
    const std::size_t length = bytes[player_offset::kName];
    return length == name.size() &&
           std::equal(name.begin(), name.end(), bytes.begin() + player_offset::kName + 1,
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Reads up to `count` whole records from `index` on into `block`, under a lock
// that covers them all. When another node holds any of them (a save of one
// record) only the record at `index` is read, under its own lock with the usual
// retries: the search then tries a block again from the next record on, so it
// waits only for a record it has to read. Returns how many whole records were
// read.
std::size_t readBlockLocked(support::FileAccess& files, support::RecordFile& file,
                            std::uint32_t index, std::uint32_t count, platform::PageBuffer& block) {
    std::span<std::uint8_t> wanted(block.data(), std::size_t{count} * kPlayerRecordSize);
    file.seek(index);
    // At most one search block: the byte count always fits the lock's length.
    std::optional<support::LockedRegion> lock;
    lock.emplace(files, file, recordOffset(index), static_cast<std::uint32_t>(wanted.size()),
                 kPlayersReadError, support::LockWait::once());
    if (!lock->held()) {
        wanted = wanted.first(kPlayerRecordSize);
        lock.emplace(files, file, recordOffset(index), kPlayerRecordSize, kPlayersReadError);
    }
    const std::size_t got = file.readBlock(wanted);
    lock->unlock();
    return got;
}

// Looks through the whole records from `from` on for `name`, reading them into
// `block` (REQUIRES: room for kSearchBlockRecords records); `searched` ends as the
// number of whole records the search has seen. A record cut short at the end of
// the file is never one of them.
std::optional<std::uint32_t> search(support::FileAccess& files, support::RecordFile& file,
                                    std::string_view name, std::uint32_t from,
                                    std::uint32_t& searched, PlayerRecord& found,
                                    platform::PageBuffer& block) {
    std::uint32_t count = file.size();
    for (std::uint32_t i = from;;) {
        if (i >= count) {
            // Take in what other nodes appended while we were reading.
            count = file.size();
            if (i >= count) {
                searched = i;
                return std::nullopt;
            }
        }
        const std::uint32_t wanted = std::min(kSearchBlockRecords, count - i);
        const std::size_t got = readBlockLocked(files, file, i, wanted, block);
        for (std::size_t k = 0; k < got; ++k) {
            const std::span<const std::uint8_t> bytes(block.data() + k * kPlayerRecordSize,
                                                      kPlayerRecordSize);
            PlayerRecord record;
            if (holdsName(bytes, name) && decodePlayerRecord(bytes, record)) {
                found = std::move(record);
                searched = i + static_cast<std::uint32_t>(k) + 1;
                return i + static_cast<std::uint32_t>(k);
            }
        }
        i += static_cast<std::uint32_t>(got);
        if (got < wanted) {
            // One record read past another node's lock, or a file shorter than
            // it was: whatever the file holds now decides.
            count = file.size();
            if (i >= count) {
                searched = i;
                return std::nullopt;
            }
        }
    }
}

// The journal's write of `record` at `index`: a record rewritten in place, or
// appended, lies across the disk's sectors, and only the journal makes it reach
// the disk whole (write_journal.hpp).
support::JournalWrite recordWrite(std::string_view fileName, std::uint32_t index,
                                  const PlayerRecord& record) {
    const PlayerRecordBytes bytes = encodePlayerRecord(record);
    support::JournalWrite write;
    write.name = std::string(fileName);
    write.offset = recordOffset(index);
    write.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    write.lockOffset = recordOffset(index);
    write.lockLength = kPlayerRecordSize;
    write.mayCreate = false;
    write.openError = kPlayersReadError;
    write.lockError = kPlayersLockForWriteError;
    return write;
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
        if (!support::openRecordFileShared(files, file, fileName, kRecordSize, kAccess, kSharing)
                 .ok())
            support::dataFileError(files, kPlayersReadError);
    } else if (!support::openOrCreateRecordFileShared(files, file, fileName, kRecordSize, kAccess,
                                                      kSharing)
                    .ok()) {
        support::dataFileError(files, kPlayersCreateError);
    }

    // One block for both searches, on a page boundary (page_buffer.hpp).
    platform::PageBuffer block(std::size_t{kSearchBlockRecords} * kPlayerRecordSize);
    PlayerRecord found;
    std::uint32_t searched = 0;
    if (const auto index = search(files, file, name, 0, searched, found, block)) {
        file.close();
        player = std::move(found);
        return *index;
    }

    // Append: from here until the new record is written no other node can count
    // the records and choose an index. The gate is held for one search of the
    // records appended meanwhile and one write, so it is waited for in short steps.
    support::LockedRegion gate(files, file.handle(), kPlayerAppendGate, 1,
                               kPlayersLockForWriteError,
                               support::LockWait::shortHeld(kAppendGateWaitMs));
    // Taken before the records are counted: it first finishes an append left in
    // the journal by a node that died, whose record then counts.
    support::JournalLock journal(files, fileName, kPlayersLockForWriteError);
    if (const auto index = search(files, file, name, searched, searched, found, block)) {
        gate.unlock();
        file.close();
        player = std::move(found);
        return *index;
    }
    // A record cut short at the end (a write torn by a crash) belongs to nobody:
    // the new record takes its place, so no caller ever has two.
    // A quotient of the 32-bit file size: it always fits.
    const auto index = static_cast<std::uint32_t>(file.byteSize() / kPlayerRecordSize);
    if (index >= kMaxPlayerRecords) support::dataFileError(files, kPlayersLockForWriteError);
    PlayerRecord created = newPlayerRecord(name, terms.startingMoney, terms.dailyTurns, today);
    journal.commit({recordWrite(fileName, index, created)});
    gate.unlock();
    file.close();
    player = std::move(created);
    return index;
}

void savePlayer(support::FileAccess& files, std::uint32_t playerIndex, const platform::Date& today,
                PlayerRecord& player, std::string_view fileName) {
    player.lastPlayed = recordDate(today);
    player.losses = 0;
    support::JournalLock journal(files, fileName, kPlayersReadError);
    journal.commit({recordWrite(fileName, playerIndex, player)});
}

}  // namespace zentar::records
