#include "records/standings_file.hpp"

#include <cstdint>
#include <vector>

#include "platform/dos_errors.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "records/day_number.hpp"
#include "support/file_copy.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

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

// Opens a temporary to be written over and locks it whole, or fails. Its old
// bytes stay until writeTemporary cuts them.
void openTemporary(FileAccess& files, TextFile& file, const std::string& name,
                   std::string_view openFailure, std::string_view lockFailure) {
    if (!support::rewriteTextShared(files, file, name, platform::kAccessWrite, platform::kDenyNone))
        support::dataFileError(files, openFailure);
    if (support::lockTextFile(files, file) != 0) support::dataFileError(files, lockFailure);
}

// Makes a temporary opened by openTemporary hold exactly `bytes`, on the disk:
// once the copy mark names it, a power cut must find it whole.
void writeTemporary(TextFile& file, std::string_view bytes) {
    file.writeAll(bytes);
    file.cutRest();
    file.sync();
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

// True when `name` could be written (or created) now: a write-protected
// bulletin is found before anything is replaced.
bool writable(const std::string& name) {
    const platform::OpenStatus status =
        platform::probeOpen(name, platform::kAccessWrite | platform::kDenyNone);
    return status.ok() || status.error == platform::kDosFileNotFound;
}

// Writes both bulletins whole, the ASCII one first, each created, locked,
// written in one write, unlocked and closed.
void writeBulletins(FileAccess& files, const StandingsFileNames& names, const StandingsData& data) {
    if (!writable(names.ascii))
        support::dataFileError(files, "Error opening file: ASCII bulletin!");
    if (!writable(names.ansi)) support::dataFileError(files, "Error opening file: ANSI bulletin!");
    TextFile ascii;
    createLocked(files, ascii, names.ascii, "Error opening file: ASCII bulletin!",
                 "write error: ASCII bulletin!");
    ascii.writeAll(data.ascii);
    unlockAndClose(files, ascii);

    TextFile ansi;
    createLocked(files, ansi, names.ansi, "Error opening file: ANSI bulletin!",
                 "write error: ANSI bulletin!");
    ansi.writeAll(data.ansi);
    unlockAndClose(files, ansi);
}

// Copies both temporaries onto the bulletins under the copy mark, or neither
// when either bulletin cannot be written.
// `written`, when given, holds the bytes just written to the temporaries.
void copyTemporaries(FileAccess& files, const StandingsLock& held, const StandingsFileNames& names,
                     std::uint32_t asciiSize, std::uint32_t ansiSize,
                     const StandingsData* written = nullptr) {
    if (!writable(names.ascii) || !writable(names.ansi)) {
        files.message("unable to locate destination");
        return;
    }
    held.markCopies(asciiSize, ansiSize);
    const auto bytesOf = [written](const std::string StandingsData::*member) {
        return written ? std::optional<std::string_view>(written->*member) : std::nullopt;
    };
    support::copyFile(files, names.asciiTemp, names.ascii, bytesOf(&StandingsData::ascii));
    support::copyFile(files, names.ansiTemp, names.ansi, bytesOf(&StandingsData::ansi));
    held.clearCopies();
}

// The bytes of a bulletin that exists, or nullopt.
std::optional<std::string> readBulletin(FileAccess& files, const std::string& name,
                                        std::string_view openFailure,
                                        std::string_view lockFailure) {
    if (!support::fileExists(files, name)) return std::nullopt;
    TextFile file;
    openLocked(files, file, name, openFailure, lockFailure);
    std::string data = file.takeData();
    unlockAndClose(files, file);
    return data;
}

bool hasLines(const std::optional<std::string>& data) {
    return data && support::hasTextLines(*data);
}

// The bytes of a lost bulletin rebuilt from the other one's.
std::string otherForm(const std::string& data, bool toAnsi) {
    const std::vector<std::string> lines = bulletinLines(data);
    return bulletinData(toAnsi ? ansiLinesFor(lines) : asciiLinesFor(lines));
}

void mergeThroughTemporaries(FileAccess& files, const StandingsLock& held,
                             const StandingsFileNames& names, const StandingsCaller& caller,
                             const TopPlayer& top, std::string_view today,
                             const std::function<void()>& clearCallerScreen) {
    TextFile asciiTemp, ansiTemp;
    openTemporary(files, asciiTemp, names.asciiTemp,
                  "Error opening file: Temporary ASCII bulletin!",
                  "write error: Temporary ASCII bulletin!");
    openTemporary(files, ansiTemp, names.ansiTemp, "Error opening file: Temporary ANSI bulletin!",
                  "write error: Temporary ANSI bulletin!");
    std::optional<std::string> ascii =
        readBulletin(files, names.ascii, "Error opening file: ASCII Display Bulletin!",
                     "Read error: ASCII bulletin!");
    std::optional<std::string> ansi =
        readBulletin(files, names.ansi, "Error opening file: ANSI Display Bulletin!",
                     "Read error: ANSI bulletin!");
    if (clearCallerScreen) clearCallerScreen();
    if (!hasLines(ascii) && !hasLines(ansi)) {
        // Both empty: as if there were none.
        writeTemporary(asciiTemp, {});
        writeTemporary(ansiTemp, {});
        unlockAndClose(files, asciiTemp);
        unlockAndClose(files, ansiTemp);
        writeBulletins(files, names, standingsData(firstStandings(caller, top, today)));
        return;
    }
    // One of the pair lost, or cut short beside a whole one: rebuilt from the other.
    const bool asciiWhole = ascii && bulletinIsWhole(*ascii);
    const bool ansiWhole = ansi && bulletinIsWhole(*ansi);
    if (!hasLines(ansi) || (asciiWhole && !ansiWhole)) {
        ansi = otherForm(*ascii, true);
    } else if (!hasLines(ascii) || (ansiWhole && !asciiWhole)) {
        ascii = otherForm(*ansi, false);
    }

    StandingsData merged = mergeStandingsData(*ascii, *ansi, caller, top, today);
    ascii.reset();
    ansi.reset();
    writeTemporary(asciiTemp, merged.ascii);
    writeTemporary(ansiTemp, merged.ansi);
    unlockAndClose(files, asciiTemp);
    unlockAndClose(files, ansiTemp);
    copyTemporaries(files, held, names, static_cast<std::uint32_t>(merged.ascii.size()),
                    static_cast<std::uint32_t>(merged.ansi.size()), &merged);
}

// The copy mark in the lock file: "COPY", the two sizes ("-" for a copy not to
// be made), "END" and CR LF.
constexpr std::string_view kMarkHead = "COPY ";
constexpr std::string_view kMarkTail = " END\r\n";

std::string sizeText(std::optional<std::uint32_t> size) {
    return size ? std::to_string(*size) : "-";
}

struct CopyMark {
    std::optional<std::uint32_t> ascii, ansi;
};

std::optional<CopyMark> parseMark(std::string_view text) {
    if (!text.starts_with(kMarkHead) || !text.ends_with(kMarkTail)) return std::nullopt;
    text.remove_prefix(kMarkHead.size());
    text.remove_suffix(kMarkTail.size());
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto sizeOf = [](std::string_view t, std::optional<std::uint32_t>& out) {
        if (t == "-") return true;
        if (t.empty() || t.size() > 10) return false;
        std::uint64_t v = 0;
        for (const char c : t) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (v > 0xFFFFFFFFu) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    };
    CopyMark mark;
    if (!sizeOf(text.substr(0, blank), mark.ascii) || !sizeOf(text.substr(blank + 1), mark.ansi))
        return std::nullopt;
    return mark;
}

// The size of `name` in bytes, or nullopt when it cannot be opened.
std::optional<std::uint32_t> fileSize(FileAccess& files, const std::string& name) {
    support::RecordFile file;
    if (!support::openRecordFileShared(files, file, name, 1, platform::kAccessRead,
                                       platform::kDenyNone))
        return std::nullopt;
    const std::uint32_t size = file.byteSize();
    file.close();
    return size;
}

}  // namespace

std::string standingsLockName(std::string_view base) {
    return std::string(base) + ".LCK";
}

StandingsLock::StandingsLock(FileAccess& files, std::string_view base) : files_(files) {
    const std::uint8_t openMode = files.defaultOpenMode;
    const bool opened = support::openOrCreateRecordFileShared(
        files, file_, standingsLockName(base), 1, platform::kAccessReadWrite, platform::kDenyNone);
    files.defaultOpenMode = openMode;
    if (!opened) {
        // Where no lock file can be made, the bulletins mostly cannot be written
        // either; their own messages then tell the sysop what is wrong.
        files.message("Error opening file: Standings lock!");
        return;
    }
    held_.emplace(files, file_.handle(), 0, 1, "Lock error: Standings lock!",
                  support::LockWait::shortHeld(kStandingsLockWaitMs));
    finishCopies(base);
    files.defaultOpenMode = openMode;
}

void StandingsLock::markCopies(std::optional<std::uint32_t> asciiSize,
                               std::optional<std::uint32_t> ansiSize) const {
    if (!file_.isOpen()) return;
    const std::string mark = std::string(kMarkHead) + sizeText(asciiSize) + " " +
                             sizeText(ansiSize) + std::string(kMarkTail);
    // The temporaries' bytes are on the disk already; their directory entries (and
    // the lock file's), which the first update creates, go there before the mark
    // that points at them, and the mark before the first bulletin byte changes.
    // What the lock file held before the mark needs no sync of its own: a mark
    // left by an earlier update only copies whole temporaries again.
    file_.syncEntry();
    file_.seek(0);
    file_.writeBlock({reinterpret_cast<const std::uint8_t*>(mark.data()), mark.size()});
    file_.truncate();
    file_.sync();
}

void StandingsLock::clearCopies() const {
    if (!file_.isOpen()) return;
    file_.seek(0);
    file_.truncate();
}

void StandingsLock::finishCopies(std::string_view base) const {
    if (file_.byteSize() == 0) return;
    std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(file_.byteSize(), 64));
    file_.seek(0);
    bytes.resize(file_.readBlock(bytes));
    const std::optional<CopyMark> mark =
        parseMark({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (mark) {
        // The temporaries were whole when the mark was written, and only a holder
        // of this lock writes them: one that still has its marked size is copied
        // again, which finishes the update that was cut short.
        const StandingsFileNames names = standingsFileNames(base);
        if (mark->ascii && fileSize(files_, names.asciiTemp) == mark->ascii)
            support::copyFile(files_, names.asciiTemp, names.ascii);
        if (mark->ansi && fileSize(files_, names.ansiTemp) == mark->ansi)
            support::copyFile(files_, names.ansiTemp, names.ansi);
    }
    clearCopies();
}

void updateStandings(FileAccess& files, std::string_view base, const PlayerRecord& caller,
                     const CycleRecord& cycle, const std::function<void()>& clearCallerScreen) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::string today = support::dateText(files.clock);
    const std::string topAmount = support::intToText(cycle.topAmount);
    const TopPlayer top{cycle.topName, topAmount};
    const StandingsCaller who{caller.name, caller.money};

    const StandingsLock held(files, base);
    if (!support::fileExists(files, names.ascii) && !support::fileExists(files, names.ansi)) {
        writeBulletins(files, names, standingsData(firstStandings(who, top, today)));
        return;
    }
    mergeThroughTemporaries(files, held, names, who, top, today, clearCallerScreen);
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
                   standingsData(clearStandings(top, support::dateText(files.clock))));
}

// The console lines of one prune pass's failures.
struct PruneMessages {
    std::string_view createTemporary;
    std::string_view lockTemporary;
    std::string_view openBulletin;
    std::string_view lockBulletin;
};

// One pass of a prune: the temporary `tempName` is created and locked, the
// bulletin `bulletinName` opened and locked, and what `keep` makes of the
// bulletin's lines is written to the temporary; both are unlocked and closed.
// Returns the size written.
template <class Keep>
std::uint32_t prunePass(FileAccess& files, const std::string& tempName,
                        const std::string& bulletinName, const PruneMessages& messages, Keep keep) {
    TextFile temp, bulletin;
    if (!support::createTextShared(files, temp, tempName, platform::kAccessWrite,
                                   platform::kDenyNone))
        support::dataFileError(files, messages.createTemporary);
    support::LockedRegion tempLock(files, temp, messages.lockTemporary);
    if (!support::openTextShared(files, bulletin, bulletinName, platform::kAccessRead,
                                 platform::kDenyNone))
        support::dataFileError(files, messages.openBulletin);
    support::LockedRegion bulletinLock(files, bulletin, messages.lockBulletin);
    const std::string kept = keep(bulletinLines(bulletin.data()));
    temp.writeAll(kept);
    temp.sync();
    bulletinLock.unlock();
    bulletin.close();
    tempLock.unlock();
    temp.close();
    return static_cast<std::uint32_t>(kept.size());
}

void pruneStandings(FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::uint16_t today = todayDayNumber(files.clock);
    const DayNumberFunction days = dayNumber;

    // ASCII pass: the ASCII lines kept depend on the ASCII lines alone.
    StandingsLines current;
    const std::uint32_t asciiSize = prunePass(
        files, names.asciiTemp, names.ascii,
        {"Error opening file: ASCII bulletin!", "write error: ASCII bulletin!",
         "write error: ASCII bulletin!", "Error opening ASCII bulletin"},
        [&](std::vector<std::string> lines) {
            current.ascii = std::move(lines);
            return bulletinData(pruneStandings({current.ascii, {}}, top, today, days).ascii);
        });

    // ANSI pass, pairing its lines with the ASCII lines as they were read.
    const std::uint32_t ansiSize = prunePass(
        files, names.ansiTemp, names.ansi,
        {"Error opening file: ANSI bulletin!", "write error: ANSI bulletin!",
         "Error reading ANSI bulletin", "Write Error ANSI Bulletin"},
        [&](std::vector<std::string> lines) {
            current.ansi = std::move(lines);
            std::string kept = bulletinData(pruneStandings(current, top, today, days).ansi);
            current = {};
            return kept;
        });
    copyTemporaries(files, held, names, asciiSize, ansiSize);
}

}  // namespace zentar::records
