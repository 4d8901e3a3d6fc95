/*
 * Claims a caller's record for this node before reading it, and keeps the file open in the object
 * once both have succeeded.
 */
#include "records/player_hold.hpp"

#include "platform/dos_mode.hpp"
#include "platform/record_hold.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"

namespace zentar::records {

bool PlayerHold::take(support::FileAccess& files, std::uint32_t playerIndex, PlayerRecord& player,
                      std::string_view fileName) {
    support::RecordFile file;
    if (!support::openRecordFileShared(files, file, fileName, kPlayerRecordSize,
                                       platform::kAccessReadWrite, platform::kDenyNone)
             .ok())
        support::dataFileError(files, kPlayersReadError);
    if (const platform::Status held = platform::holdRecord(file.handle(), playerIndex);
        !held.ok()) {
        // Another node's call holds the caller; anything else is the file's fault.
        if (held.retryMayHelp()) return false;
        support::dataFileError(files, kPlayersReadError);
    }
    // Index 3 gives 3 * 288 = 864, so bytes 864 to 1151 are locked, just for the read.
    const std::uint32_t offset = playerIndex * static_cast<std::uint32_t>(kPlayerRecordSize);
    support::LockedRegion lock(files, file, offset, kPlayerRecordSize, kPlayersReadError);
    PlayerRecordBytes bytes{};
    file.readRecord(playerIndex, bytes);
    lock.unlock();
    // Decoded into a local first: `player` changes only when the whole take succeeds.
    PlayerRecord stored;
    if (!decodePlayerRecord(bytes, stored)) support::dataFileError(files, kPlayersReadError);
    player = std::move(stored);
    // The hold was taken through this file's handle, so the file moves into the member instead of
    // ending with this call.
    file_ = std::move(file);
    return true;
}

}  // namespace zentar::records
