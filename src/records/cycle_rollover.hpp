#pragma once
// The end of a play cycle: a new leader, rewritten standings, a new CYCLE.DAT and
// fresh stakes in PLAYERS.DAT. CYCLE.DAT and PLAYERS.DAT are the names in the
// current directory, the data directory every node shares.
//
// Only one node may roll a given cycle over: a second rollover would take its
// leader from the bulletins the first has just cleared and hand out the stakes
// again. So the start-up calls rollOverCycleIfEnded, which holds a
// CycleRolloverLock from the end-of-cycle test until CYCLE.DAT is rewritten, and
// makes the test on CYCLE.DAT as it reads it under that lock: a node that waited
// for another node's rollover finds the new cycle and does not roll again.
//
// Everything a rollover writes (CYCLE.DAT, the reset stakes, the new bulletins)
// is one entry of the data directory's journal (support/write_journal.hpp): a
// node killed, a write or an open refused, or a power cut at any point leaves the
// old cycle (the next start-up rolls it over again) or an entry that the next
// call finishes before it reads anything, never part of the new cycle.
//
// Every failure writes one line through files.message and ends the program with
// exit code 0.

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "support/file_access.hpp"
#include "support/locked_region.hpp"
#include "support/record_file.hpp"

namespace zentar::records {

// What a rollover needs from the game's configuration.
struct CycleSettings {
    std::uint16_t cycleLength = 0;   // days a cycle lasts
    std::string_view bulletinName;   // base name of the standings bulletins
    std::int32_t startingMoney = 0;  // the stake
};

// While this lives, no other node's CycleRolloverLock is held: a lock on a byte
// of CYCLE.DAT beyond its record (kCycleRolloverLockOffset), which leaves the
// record's own bytes to the ordinary locks, so other nodes can load the cycle
// meanwhile and their own rollover writes can lock it. Taking it opens CYCLE.DAT
// read-only, deny none, and waits as every lock does (60 tries, 1000 ms apart).
// The default open mode is left as it was. Released when destroyed, also when the
// program ends through ProgramEnd.
// Failures: CYCLE.DAT cannot be opened: "Error reading CYCLE.DAT"; the lock is
// not had: "error reading from CYCLE.DAT".
class CycleRolloverLock {
  public:
    explicit CycleRolloverLock(support::FileAccess& files);
    CycleRolloverLock(const CycleRolloverLock&) = delete;
    CycleRolloverLock& operator=(const CycleRolloverLock&) = delete;

    // Reads CYCLE.DAT's record as it is now, its 268 bytes locked while read
    // (failure: "error reading from CYCLE.DAT").
    CycleRecord readCycle() const;

  private:
    support::FileAccess& files_;
    mutable support::RecordFile file_;
    // The rollover byte, held until the lock is destroyed.
    std::optional<support::LockedRegion> held_;
};

inline constexpr std::uint32_t kCycleRolloverLockOffset = 1'000'000'000;

// A rollover, in this order:
// 1. With the StandingsLock of the bulletins: the ASCII bulletin read (opened
//    read-only, deny none: "ERROR reading ASCII bulletin"; locked: "ERROR reading
//    from ASCII bulletin"), and `cycle` given its leader's name text and the
//    number of its amount text (support::textToInt), or "Nobody yet!" and 0 when
//    there is no ASCII bulletin (only a file that is not there: one that cannot
//    be read ends the call); and today as the start date.
// 2. The new bulletins: cleared when the cycle length is above 0 or there was no
//    ASCII bulletin, else pruned (the ANSI bulletin read too: "Error reading ANSI
//    bulletin" / "Write Error ANSI Bulletin"), with the top line of those texts.
// 3. With the journal lock: every record of PLAYERS.DAT read under its own lock
//    ("error reading PLAYERS.DAT") and applyStakeReset applied; a record whose
//    stake is reset changes in its money and losses only.
// 4. One journal entry: `cycle` into CYCLE.DAT (which must be there: "Error
//    opening CYCLE.DAT"; bytes 0-267 locked: "error writing to CYCLE.DAT"), the
//    reset records into PLAYERS.DAT, and the new bulletins into both bulletins
//    ("Error opening file: ASCII bulletin!" / "write error: ASCII bulletin!", the
//    same for ANSI). Before it, the standings lock forgets on the disk what an
//    earlier update left pending (StandingsLock::forgetPending), so that no
//    update's journal or copy mark that a power cut brings back is written again
//    over the new cycle's bulletins.
// 5. applyStakeReset applied to `caller` in memory, so that its next save keeps
//    the reset.
// REQUIRES: `held` taken by this node before its end-of-cycle test, as
// rollOverCycleIfEnded does.
void rollOverCycle(support::FileAccess& files, const CycleRolloverLock& held,
                   const CycleSettings& settings, CycleRecord& cycle, PlayerRecord& caller);

// With `held`: reads CYCLE.DAT into `cycle` (another node may have rolled it over
// since this node loaded it) and, when the cycle it holds has ended on
// files.clock's date (cycleHasEnded), rolls it over. Returns whether it did.
bool rollOverCycleIfEnded(support::FileAccess& files, const CycleRolloverLock& held,
                          const CycleSettings& settings, CycleRecord& cycle, PlayerRecord& caller);

// The start-up's end-of-cycle step: when `cycle` as loaded has ended, takes the
// CycleRolloverLock and does the above; when it has not, touches no file.
// Returns whether this node rolled the cycle over.
bool rollOverCycleIfEnded(support::FileAccess& files, const CycleSettings& settings,
                          CycleRecord& cycle, PlayerRecord& caller);

}  // namespace zentar::records
