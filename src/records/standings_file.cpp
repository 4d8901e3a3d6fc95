#include "records/standings_file.hpp"

#include <cstdint>
#include <vector>

#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "records/day_number.hpp"
#include "support/file_copy.hpp"
#include "support/file_exists.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"
#include "support/text_helpers.hpp"

namespace zentar::records {
namespace {

using support::FileAccess;
using support::TextFile;

// The first line of a bulletin after the header that readLeader looks at.
constexpr int kLeaderLines = 9;

// Creates `name` empty for writing and locks it whole, or fails with the
// messages given.
void createLocked(FileAccess& files, TextFile& file, const std::string& name,
                  std::string_view openFailure, std::string_view lockFailure) {
    if (!support::createTextShared(files, file, name, platform::kAccessWrite, platform::kDenyNone))
        support::dataFileError(files, openFailure);
    if (support::lockTextFile(files, file) != 0) support::dataFileError(files, lockFailure);
}

// Opens the existing `name` for reading and locks it whole, or fails.
void openLocked(FileAccess& files, TextFile& file, const std::string& name,
                std::string_view openFailure, std::string_view lockFailure) {
    if (!support::openTextShared(files, file, name, platform::kAccessRead, platform::kDenyNone))
        support::dataFileError(files, openFailure);
    if (support::lockTextFile(files, file) != 0) support::dataFileError(files, lockFailure);
}

void unlockAndClose(FileAccess& files, TextFile& file) {
    support::unlockTextFile(files, file);
    file.close();
}

// Every line of the file, or the first `most` of them.
std::vector<std::string> readLines(TextFile& file, std::size_t most = SIZE_MAX) {
    std::vector<std::string> lines;
    while (lines.size() < most && !file.atEnd())
        lines.push_back(file.readLine());
    return lines;
}

void writeLines(TextFile& file, const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        file.writeLine(line);
}

// Writes both bulletins whole, the ASCII one first, each created, locked,
// written, unlocked and closed.
void writeBulletins(FileAccess& files, const StandingsFileNames& names,
                    const StandingsLines& lines) {
    TextFile ascii;
    createLocked(files, ascii, names.ascii, "Error opening file: ASCII bulletin!",
                 "write error: ASCII bulletin!");
    writeLines(ascii, lines.ascii);
    unlockAndClose(files, ascii);

    TextFile ansi;
    createLocked(files, ansi, names.ansi, "Error opening file: ANSI bulletin!",
                 "write error: ANSI bulletin!");
    writeLines(ansi, lines.ansi);
    unlockAndClose(files, ansi);
}

void mergeThroughTemporaries(FileAccess& files, const StandingsFileNames& names,
                             const StandingsCaller& caller, const TopPlayer& top,
                             std::string_view today,
                             const std::function<void()>& clearCallerScreen) {
    TextFile asciiTemp, ansiTemp, ascii, ansi;
    createLocked(files, asciiTemp, names.asciiTemp, "Error opening file: Temporary ASCII bulletin!",
                 "write error: Temporary ASCII bulletin!");
    createLocked(files, ansiTemp, names.ansiTemp, "Error opening file: Temporary ANSI bulletin!",
                 "write error: Temporary ANSI bulletin!");
    openLocked(files, ascii, names.ascii, "Error opening file: ASCII Display Bulletin!",
               "Read error: ASCII bulletin!");
    openLocked(files, ansi, names.ansi, "Error opening file: ANSI Display Bulletin!",
               "Read error: ANSI bulletin!");

    StandingsLines current;
    current.ascii = readLines(ascii);
    current.ansi = readLines(ansi);
    if (clearCallerScreen) clearCallerScreen();
    unlockAndClose(files, ascii);
    unlockAndClose(files, ansi);

    const StandingsLines merged = mergeStandings(&current, caller, top, today);
    current = {};  // the old lines are not needed any more
    writeLines(asciiTemp, merged.ascii);
    writeLines(ansiTemp, merged.ansi);
    unlockAndClose(files, asciiTemp);
    unlockAndClose(files, ansiTemp);

    support::copyFile(files, names.asciiTemp, names.ascii);
    support::copyFile(files, names.ansiTemp, names.ansi);
}

}  // namespace

std::string standingsLockName(std::string_view base) {
    return std::string(base) + ".LCK";
}

StandingsLock::StandingsLock(FileAccess& files, std::string_view base) : files_(files) {
    const std::uint8_t openMode = files.defaultOpenMode;
    const bool opened = support::createRecordFileShared(
        files, file_, standingsLockName(base), 1, platform::kAccessReadWrite, platform::kDenyNone);
    files.defaultOpenMode = openMode;
    if (!opened) {
        // Where no lock file can be made, the bulletins mostly cannot be written
        // either; their own messages then tell the sysop what is wrong.
        files.message("Error opening file: Standings lock!");
        return;
    }
    if (!files.shareLoaded) return;
    const std::int64_t deadline = files.clock.steadyMilliseconds() + kStandingsLockWaitMs;
    while (platform::lockRegionOf(file_.handle(), 0, 1) != 0) {
        if (files.clock.steadyMilliseconds() >= deadline)
            support::dataFileError(files, "Lock error: Standings lock!");
        files.clock.pause(kStandingsLockPollMs);
    }
}

StandingsLock::~StandingsLock() {
    // The descriptor closes with file_, quietly; the lock goes with it in any case.
    if (file_.isOpen() && files_.shareLoaded) platform::unlockRegionOf(file_.handle(), 0, 1);
}

void updateStandings(FileAccess& files, std::string_view base, const PlayerRecord& caller,
                     const CycleRecord& cycle, const std::function<void()>& clearCallerScreen) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::string today = support::dateText(files.clock);
    const std::string topAmount = support::intToText(cycle.topAmount);
    const TopPlayer top{cycle.topName, topAmount};
    const StandingsCaller who{caller.name, caller.money};

    const StandingsLock held(files, base);
    if (!support::fileExists(files, names.ascii)) {
        writeBulletins(files, names, firstStandings(who, top, today));
        return;
    }
    mergeThroughTemporaries(files, names, who, top, today, clearCallerScreen);
}

std::optional<LeaderTexts> readLeader(FileAccess& files, const StandingsLock& /*held*/,
                                      std::string_view base) {
    const StandingsFileNames names = standingsFileNames(base);
    if (!support::fileExists(files, names.ascii)) return std::nullopt;
    TextFile ascii;
    openLocked(files, ascii, names.ascii, "ERROR reading ASCII bulletin",
               "ERROR reading from ASCII bulletin");
    const std::vector<std::string> lines = readLines(ascii, kLeaderLines);
    unlockAndClose(files, ascii);
    return readLeader(lines);
}

void clearStandings(FileAccess& files, const StandingsLock& /*held*/, std::string_view base,
                    const TopPlayer& top) {
    writeBulletins(files, standingsFileNames(base),
                   clearStandings(top, support::dateText(files.clock)));
}

void pruneStandings(FileAccess& files, const StandingsLock& /*held*/, std::string_view base,
                    const TopPlayer& top) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::uint16_t today = todayDayNumber(files.clock);
    const DayNumberFunction days = dayNumber;

    // ASCII pass.
    StandingsLines current;
    {
        TextFile temp, bulletin;
        createLocked(files, temp, names.asciiTemp, "Error opening file: ASCII bulletin!",
                     "write error: ASCII bulletin!");
        if (!support::openTextShared(files, bulletin, names.ascii, platform::kAccessRead,
                                     platform::kDenyNone)) {
            unlockAndClose(files, temp);
            support::dataFileError(files, "write error: ASCII bulletin!");
        }
        if (support::lockTextFile(files, bulletin) != 0) {
            unlockAndClose(files, temp);
            bulletin.close();
            support::dataFileError(files, "Error opening ASCII bulletin");
        }
        current.ascii = readLines(bulletin);
        // The ASCII lines kept depend on the ASCII lines alone.
        writeLines(temp, pruneStandings({current.ascii, {}}, top, today, days).ascii);
        unlockAndClose(files, bulletin);
        unlockAndClose(files, temp);
        support::copyFile(files, names.asciiTemp, names.ascii);
    }

    // ANSI pass, pairing its lines with the ASCII lines as they were read.
    TextFile temp, bulletin;
    if (!support::createTextShared(files, temp, names.ansiTemp, platform::kAccessWrite,
                                   platform::kDenyNone))
        support::dataFileError(files, "Error opening file: ANSI bulletin!");
    if (support::lockTextFile(files, temp) != 0) {
        temp.close();
        support::dataFileError(files, "write error: ANSI bulletin!");
    }
    if (!support::openTextShared(files, bulletin, names.ansi, platform::kAccessRead,
                                 platform::kDenyNone)) {
        unlockAndClose(files, temp);
        support::dataFileError(files, "Error reading ANSI bulletin");
    }
    if (support::lockTextFile(files, bulletin) != 0) {
        unlockAndClose(files, temp);
        bulletin.close();
        support::dataFileError(files, "Write Error ANSI Bulletin");
    }
    current.ansi = readLines(bulletin);
    writeLines(temp, pruneStandings(current, top, today, days).ansi);
    unlockAndClose(files, bulletin);
    unlockAndClose(files, temp);
    support::copyFile(files, names.ansiTemp, names.ansi);
}

}  // namespace zentar::records
