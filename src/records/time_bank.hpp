#pragma once
// The BBS's shared time bank: when {drop-file directory}\NWORK\DOORS.TMP exists,
// the minutes the caller gains or loses during the call are carried into the
// 16-bit value at offset 6 of its first 256-byte record (time_bank_record.hpp).
// The other bytes belong to the BBS and are written back exactly as read.
//
// The record is synced (fdatasync) after it is written at exit: the BBS reads the
// minutes after the door has ended, and a power cut must not take them back. It
// lies in the file's first 512-byte sector, so a cut leaves it old or new whole.
//
// The drop-file directory is line 2 of the door configuration file, read afresh
// by each call, unless the command line names it (`dropDirectory`, from --drop). The names NWORK
// and DOORS.TMP are matched without regard to letter case. The record is locked for every read and
// write; nothing is held between start-up and exit.
//
// Failures: kTimeBankOpenError when the file is there but cannot be opened,
// kTimeBankLockError when its record cannot be locked; each goes through
// files.message() (the local console) and ends the program with
// support::endProgram(0). A configuration file that cannot be read ends it as a
// run-time I/O error, and so does a write the disk refuses (the record is
// rewritten in place; the file keeps its length). A DOORS.TMP too short to hold
// its record is the BBS's damaged file: it is left untouched, the minutes are
// not carried (at start-up or at exit), kTimeBankShortMessage says so on the
// console, and the game goes on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_access.hpp"

namespace zentar::records {

inline constexpr std::string_view kTimeBankOpenError = "ERROR opening DOORS.TMP";
inline constexpr std::string_view kTimeBankLockError = "ERROR reading DOORS.TMP";
inline constexpr std::string_view kTimeBankShortMessage =
    "DOORS.TMP is too short to hold its record: the minutes are not carried";

// What start-up learns and exit needs: whether the time bank was there, and the
// stored value minus the caller's minutes left then (GameState.timeBankOffset).
struct TimeBankStart {
    bool present = false;
    std::int16_t offset = 0;
};

// `dropFileDirectory` as line 2 gives it, unchanged, then "\NWORK\DOORS.TMP".
std::string timeBankPath(std::string_view dropFileDirectory);

// Start-up: when the time bank exists, reads its value under the lock and
// returns {true, value - minutesLeft} (16-bit); otherwise {false, 0}, touching
// nothing.
TimeBankStart readTimeBank(support::FileAccess& files, std::string_view configFileName,
                           std::int16_t minutesLeft,
                           const std::optional<std::string>& dropDirectory = std::nullopt);

// Exit: when the time bank was there at start-up and still is, locks its record,
// reads it, sets the value to start.offset + minutesLeft (16-bit; the value read
// now does not enter the sum), writes the record back and unlocks: the record
// stays locked from the read to the write. Without a time bank at start-up nothing
// is looked at, even if one has appeared since.
void writeTimeBank(support::FileAccess& files, std::string_view configFileName,
                   std::int16_t minutesLeft, const TimeBankStart& start,
                   const std::optional<std::string>& dropDirectory = std::nullopt);

}  // namespace zentar::records
