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
                                       platform::kAccessReadWrite, platform::kDenyNone))
        support::dataFileError(files, kPlayersReadError);
    switch (platform::holdRecord(file.handle(), playerIndex)) {
        case platform::HoldOutcome::held:
            break;
        case platform::HoldOutcome::heldElsewhere:
            return false;
        case platform::HoldOutcome::failed:
            support::dataFileError(files, kPlayersReadError);
    }
    const std::uint32_t offset = playerIndex * static_cast<std::uint32_t>(kPlayerRecordSize);
    support::LockedRegion lock(files, file, offset, kPlayerRecordSize, kPlayersReadError);
    PlayerRecordBytes bytes{};
    file.readRecord(playerIndex, bytes);
    lock.unlock();
    PlayerRecord stored;
    if (!decodePlayerRecord(bytes, stored)) support::dataFileError(files, kPlayersReadError);
    player = std::move(stored);
    file_ = std::move(file);
    return true;
}

}  // namespace zentar::records
