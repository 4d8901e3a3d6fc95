/*
 * Ends a finished play cycle across files that several nodes share. The start-up entry first tests
 * the cycle already in memory; only when that has ended does it take the rollover lock and test
 * again on the record read under it. The rollover then passes the leader from the bulletins into
 * the cycle record and the new top line, stores the record and resets the stakes. The standings
 * lock covers only the bulletin work, and player records are locked one at a time, while the
 * rollover lock spans everything.
 */
#include "records/cycle_rollover.hpp"

#include <optional>
#include <string>

#include "platform/dos_mode.hpp"
#include "records/cycle_file.hpp"
#include "records/day_number.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_helpers.hpp"

namespace zentar::records {
namespace {

using support::FileAccess;
using support::RecordFile;

constexpr std::string_view kNoAmount = "0";

void resetStakes(FileAccess& files, const CycleSettings& settings) {
    RecordFile file;
    if (!support::openRecordFileShared(files, file, kPlayersFileName, kPlayerRecordSize,
                                       platform::kAccessReadWrite, platform::kDenyNone))
        support::dataFileError(files, "error reading PLAYERS.DAT");
    // The end is looked up again for every record: another node may append a
    // new player meanwhile, and that player gets the same treatment.
    for (std::uint32_t i = 0; i < file.size(); ++i) {
        const std::uint32_t offset = i * static_cast<std::uint32_t>(kPlayerRecordSize);
        // Held across both the read and the write: a save by another node between them would
        // otherwise be overwritten with the older bytes.
        support::LockedRegion lock(files, file.handle(), offset, kPlayerRecordSize,
                                   "error reading PLAYERS.DAT");
        PlayerRecordBytes bytes{};
        file.readRecord(i, bytes);
        PlayerRecord player;
        decodePlayerRecord(bytes, player);
        if (applyStakeReset(player, settings.cycleLength, settings.startingMoney)) {
            // Patched into the raw bytes instead of encoding `player` again, so nothing else in
            // the record can change.
            putI32(bytes, player_offset::kMoney, player.money);
            putI32(bytes, player_offset::kLosses, player.losses);
        }
        file.writeRecord(i, bytes);
        lock.unlock();
    }
    file.close();
}

std::uint16_t startDayNumber(const CycleRecord& cycle) {
    return dayNumber(cycle.startDate.day, cycle.startDate.month, cycle.startDate.year);
}

// Asks the clock at each call, so a test repeated after a wait past midnight uses the new date.
bool hasEnded(FileAccess& files, const CycleRecord& cycle, std::uint16_t cycleLength) {
    return cycleHasEnded(startDayNumber(cycle), todayDayNumber(files.clock), cycleLength);
}

}  // namespace

CycleRolloverLock::CycleRolloverLock(FileAccess& files) : files_(files) {
    const std::uint8_t openMode = files.defaultOpenMode;
    const bool opened = support::openRecordFileShared(
        files, file_, kCycleFileName, kCycleRecordSize, platform::kAccessRead, platform::kDenyNone);
    // Restored before the result is checked, so the failure path sees the caller's mode too.
    files.defaultOpenMode = openMode;
    if (!opened) support::dataFileError(files, "Error reading CYCLE.DAT");
    // Filled in only now because the lock needs the open handle. Being declared after file_, it is
    // destroyed first, while that handle is still open.
    held_.emplace(files, file_.handle(), kCycleRolloverLockOffset, 1,
                  "error reading from CYCLE.DAT");
}

CycleRecord CycleRolloverLock::readCycle() const {
    support::LockedRegion lock(files_, file_.handle(), 0, kCycleRecordSize,
                               "error reading from CYCLE.DAT");
    CycleRecordBytes bytes{};
    file_.readRecord(0, bytes);
    lock.unlock();
    CycleRecord cycle;
    decodeCycleRecord(bytes, cycle);
    return cycle;
}

void rollOverCycle(FileAccess& files, const CycleRolloverLock& /*held*/,
                   const CycleSettings& settings, CycleRecord& cycle, PlayerRecord& caller) {
    {
        // The enclosing block ends this lock before CYCLE.DAT and PLAYERS.DAT are touched.
        const StandingsLock standings(files, settings.bulletinName);
        const std::optional<LeaderTexts> leader =
            readLeader(files, standings, settings.bulletinName);
        const std::string name = leader ? leader->name : std::string(kNobodyYet);
        const std::string amount = leader ? leader->amount : std::string(kNoAmount);
        cycle.topName = name;
        cycle.topAmount = support::textToInt(amount);
        cycle.startDate = recordDate(files.clock.today());

        const TopPlayer top{name, amount};
        if (settings.cycleLength > 0 || !leader)
            clearStandings(files, standings, settings.bulletinName, top);
        else
            pruneStandings(files, standings, settings.bulletinName, top);
    }
    // Once this is written, another node's test under the lock sees today as the start: 0 days
    // elapsed, and even with length 0 the comparison 0 < 0 is false.
    writeCycle(files, cycle);
    resetStakes(files, settings);
    applyStakeReset(caller, settings.cycleLength, settings.startingMoney);
}

bool rollOverCycleIfEnded(FileAccess& files, const CycleRolloverLock& held,
                          const CycleSettings& settings, CycleRecord& cycle, PlayerRecord& caller) {
    // Replaces the caller's copy even when false is returned, so a node that waited goes on with
    // the cycle another node stored.
    cycle = held.readCycle();
    if (!hasEnded(files, cycle, settings.cycleLength)) return false;
    rollOverCycle(files, held, settings, cycle, caller);
    return true;
}

bool rollOverCycleIfEnded(FileAccess& files, const CycleSettings& settings, CycleRecord& cycle,
                          PlayerRecord& caller) {
    // The loaded copy may be out of date, so this test only spares the lock when nothing is due;
    // the overload called below decides.
    if (!hasEnded(files, cycle, settings.cycleLength)) return false;
    const CycleRolloverLock held(files);
    return rollOverCycleIfEnded(files, held, settings, cycle, caller);
}

}  // namespace zentar::records
