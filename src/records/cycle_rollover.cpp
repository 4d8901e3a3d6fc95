#include "records/cycle_rollover.hpp"

#include <optional>
#include <string>

#include "platform/dos_errors.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "records/cycle_file.hpp"
#include "records/day_number.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"
#include "support/text_helpers.hpp"
#include "support/write_journal.hpp"

namespace zentar::records {
namespace {

using support::FileAccess;
using support::RecordFile;

constexpr std::string_view kNoAmount = "0";

constexpr std::string_view kPlayersError = "error reading PLAYERS.DAT";

// A write of the rollover's journal entry over [offset, offset + bytes) of a file
// whose readers lock that range.
support::JournalWrite rolloverWrite(std::string_view name, std::uint32_t offset, std::string bytes,
                                    std::uint32_t lockLength, std::string_view openError,
                                    std::string_view lockError) {
    support::JournalWrite write;
    write.name = std::string(name);
    write.offset = offset;
    write.bytes = std::move(bytes);
    write.lockOffset = offset;
    write.lockLength = lockLength;
    write.mayCreate = false;
    write.openError = openError;
    write.lockError = lockError;
    return write;
}

// The whole of a bulletin (or a temporary) replaced by `bytes`.
support::JournalWrite bulletinWrite(const std::string& name, std::string bytes, bool ansi) {
    support::JournalWrite write = rolloverWrite(
        name, 0, std::move(bytes), support::kWholeTextFile,
        ansi ? "Error opening file: ANSI bulletin!" : "Error opening file: ASCII bulletin!",
        ansi ? "write error: ANSI bulletin!" : "write error: ASCII bulletin!");
    write.cut = true;
    write.mayCreate = true;
    return write;
}

// The writes of the stake reset: each record of PLAYERS.DAT whose stake is reset,
// with its money and losses changed and every other byte as read. Each record is
// read under its lock; `journal` keeps other nodes from appending or saving
// meanwhile.
void addStakeResets(FileAccess& files, const support::JournalLock& /*journal*/,
                    const CycleSettings& settings, std::vector<support::JournalWrite>& writes) {
    RecordFile file;
    if (!support::openRecordFileShared(files, file, kPlayersFileName, kPlayerRecordSize,
                                       platform::kAccessReadWrite, platform::kDenyNone)
             .ok())
        support::dataFileError(files, kPlayersError);
    const std::uint32_t count = file.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = i * static_cast<std::uint32_t>(kPlayerRecordSize);
        support::LockedRegion lock(files, file.handle(), offset, kPlayerRecordSize, kPlayersError);
        PlayerRecordBytes bytes{};
        file.readRecord(i, bytes);
        lock.unlock();
        PlayerRecord player;
        decodePlayerRecord(bytes, player);
        if (!applyStakeReset(player, settings.cycleLength, settings.startingMoney)) continue;
        putI32(bytes, player_offset::kMoney, player.money);
        putI32(bytes, player_offset::kLosses, player.losses);
        writes.push_back(rolloverWrite(kPlayersFileName, offset,
                                       std::string(bytes.begin(), bytes.end()), kPlayerRecordSize,
                                       kPlayersError, kPlayersError));
    }
    file.close();
}

// One bulletin's lines, read under its lock.
std::vector<std::string> readBulletinLines(FileAccess& files, const std::string& name,
                                           std::string_view openFailure,
                                           std::string_view lockFailure) {
    support::TextFile file;
    if (!support::openTextShared(files, file, name, platform::kAccessRead, platform::kDenyNone)
             .ok())
        support::dataFileError(files, openFailure);
    support::LockedRegion lock(files, file, lockFailure);
    std::vector<std::string> lines = bulletinLines(file.data());
    lock.unlock();
    file.close();
    return lines;
}

// The ASCII bulletin's lines; nullopt only when there is none. A bulletin that
// is there but cannot be read (a failing disk) ends the call: taken for missing,
// it would cost the cycle its winner.
std::optional<std::vector<std::string>> readAsciiBulletin(FileAccess& files,
                                                          const StandingsFileNames& names) {
    const platform::Status there =
        platform::probeOpen(names.ascii, platform::kAccessRead | platform::kDenyNone);
    if (there.dosError() == platform::kDosFileNotFound ||
        there.dosError() == platform::kDosPathNotFound)
        return std::nullopt;
    return readBulletinLines(files, names.ascii, "ERROR reading ASCII bulletin",
                             "ERROR reading from ASCII bulletin");
}

// The bulletins of the new cycle: cleared, or (length 0, with a bulletin to
// prune) the players of the last 30 days kept.
StandingsData newBulletins(FileAccess& files, const StandingsFileNames& names,
                           std::optional<std::vector<std::string>> ascii, bool prune,
                           const TopPlayer& top) {
    if (!prune) return standingsData(clearStandings(top, support::dateText(files.clock)));
    StandingsLines current;
    current.ascii = std::move(*ascii);
    current.ansi = readBulletinLines(files, names.ansi, "Error reading ANSI bulletin",
                                     "Write Error ANSI Bulletin");
    return standingsData(pruneStandings(current, top, todayDayNumber(files.clock), dayNumber));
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
    const bool opened =
        support::openRecordFileShared(files, file_, kCycleFileName, kCycleRecordSize,
                                      platform::kAccessRead, platform::kDenyNone)
            .ok();
    files.defaultOpenMode = openMode;
    if (!opened) support::dataFileError(files, "Error reading CYCLE.DAT");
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
    const StandingsLock standings(files, settings.bulletinName);
    const StandingsFileNames names = standingsFileNames(settings.bulletinName);
    std::optional<std::vector<std::string>> ascii = readAsciiBulletin(files, names);
    const std::optional<LeaderTexts> leader =
        ascii ? std::optional<LeaderTexts>(readLeader(*ascii)) : std::nullopt;
    const std::string name = leader ? leader->name : std::string(kNobodyYet);
    const std::string amount = leader ? leader->amount : std::string(kNoAmount);
    cycle.topName = name;
    cycle.topAmount = support::textToInt(amount);
    cycle.startDate = recordDate(files.clock.today());

    const TopPlayer top{name, amount};
    StandingsData bulletins =
        newBulletins(files, names, std::move(ascii), settings.cycleLength == 0 && leader, top);

    // Everything the rollover changes is one journal entry: a node killed, a disk
    // that refuses or a power cut at any point leaves the old cycle or the whole
    // new one, which the next call finishes.
    support::JournalLock journal(files);
    std::vector<support::JournalWrite> writes;
    writes.push_back(cycleJournalWrite(cycle, kCycleOpenForWriteError));
    addStakeResets(files, journal, settings, writes);
    writes.push_back(bulletinWrite(names.ascii, bulletins.ascii, false));
    writes.push_back(bulletinWrite(names.ansi, bulletins.ansi, true));
    // No journal or copy mark of an earlier update, whose clearing was not
    // synced, may come back after a power cut over the new bulletins.
    standings.forgetPending();
    journal.commit(writes);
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
