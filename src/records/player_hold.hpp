#pragma once
// One caller, one node: while a call is at the game, its caller's record in
// PLAYERS.DAT is held for that call (platform/record_hold.hpp), so that a second
// door started for the same caller (a BBS that lets one user on two nodes at
// once) finds it held instead of loading the record too and overwriting, when
// it ends, everything the first one played. The hold is the call's own open of
// the file, kept until the PlayerHold goes (deny none, as every other open of
// PLAYERS.DAT), and takes nothing from the record's own locks.

#include <cstdint>
#include <string_view>

#include "records/player_file.hpp"
#include "records/player_record.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"

namespace zentar::records {

class PlayerHold {
  public:
    // Holds the record at `playerIndex` (where loadPlayer found or made it) for
    // this call, then reads it again into `player` under its lock: what another
    // node saved between loadPlayer and the hold counts. False, with `player`
    // and the file untouched, when another call holds the record already.
    // A file that cannot be opened, a hold the kernel refuses for another reason,
    // or a record that cannot be read ends the call with kPlayersReadError
    // (support::dataFileError).
    bool take(support::FileAccess& files, std::uint32_t playerIndex, PlayerRecord& player,
              std::string_view fileName = kPlayersFileName);

    bool held() const { return file_.isOpen(); }

  private:
    support::RecordFile file_;
};

}  // namespace zentar::records
