#pragma once
// PLAYERS.DAT, the player file every node shares: finding a caller's record,
// appending a new caller and saving a record back, each under byte-range locks.
//
// The file is a plain sequence of 288-byte records (player_record.hpp); record n
// lies at n * 288. Every read or write of a record is made while its 288 bytes are
// locked (the search locks a block of records at a time), and no lock is held
// between two of them. Appending is serialised across
// nodes by the append gate, a one-byte lock past every record: an appender holds
// it from the moment it counts the records until its new record is written, so
// two nodes never choose the same index.
//
// Every record written (an append, a save) goes through the data directory's
// journal (support/write_journal.hpp): a record lies across the disk's 512-byte
// sectors, and only the entry, synced before the record is written, makes a
// record that a power cut tore whole again; the record's fdatasync before the
// entry goes keeps a finished save or append from being lost. A new PLAYERS.DAT
// gets its directory synced by its first append's entry.
//
// A failure writes one line through files.message() (the local console) and ends
// the program with support::endProgram(0); a file left open closes on the way out,
// which releases its locks.

#include <cstdint>
#include <string_view>

#include "platform/clock.hpp"
#include "records/player_record.hpp"
#include "support/file_access.hpp"

namespace zentar::records {

inline constexpr std::string_view kPlayersFileName = "PLAYERS.DAT";

// The console lines of the player file's failures.
inline constexpr std::string_view kPlayersReadError = "error reading PLAYERS.DAT";
inline constexpr std::string_view kPlayersLockForWriteError = "error writing to PLAYERS.DAT";
inline constexpr std::string_view kPlayersCreateError = "error writing PLAYERS.DAT";

// The append gate: the last byte a 32-bit offset reaches. No record can cover it,
// since the file stops taking new records at kMaxPlayerRecords.
inline constexpr std::uint32_t kPlayerAppendGate = 0xFFFF'FFFFu;
inline constexpr std::uint32_t kMaxPlayerRecords = kPlayerAppendGate / kPlayerRecordSize;
// How long an appender waits for the gate (support::lockShortHeld: in turn with
// the other appenders, woken at the release), as long as the 60 retries of a
// shared lock.
inline constexpr int kAppendGateWaitMs = 60'000;

// What a first-time caller's record starts with: the configured stake and turns
// per day, taken as given (the start-up has already turned 0 turns into 50 and a
// stake below 1 into 5000).
struct NewPlayerTerms {
    std::int32_t startingMoney = 5000;
    std::uint16_t dailyTurns = 50;
};

// Finds the caller `userName` in the player file, or appends a new record for
// them, and leaves their record in `player`. Returns its index in the file (the
// playerIndex savePlayer takes).
//
// - The search reads the records from 0 on, a block of them at a time under one
//   lock over the block (record by record, each under its own lock, when another
//   node holds one of them), and stops at the first whose name equals userName
//   exactly (letter case counts). A name over
//   255 characters is compared, and stored, cut to 255, as the record keeps it.
// - Not found: a new record (newPlayerRecord with `terms` and `today`) is written
//   under the append gate, and the journal lock taken after it, at the first
//   record boundary at or after the end of the file (an append a dead node left
//   in the journal is made first, and counts). Records another node appended since the search are
//   looked at first, so the same name arriving on two nodes at once still gets one record.
// - No file yet: it is created, unless another node has created it meanwhile, in
//   which case that file is used as it is (never emptied); then as above.
// - A record cut short at the end of the file (a write torn by a crash) is no
//   record: the search never reads it, and the next new caller's record is
//   written over it. A new record that the disk refuses is not left behind (the
//   file keeps its old length), so no cut-short record ever becomes whole later
//   and shadows a caller's real one.
//
// Messages: kPlayersReadError when the existing file cannot be opened or a record
// cannot be locked during the search; kPlayersLockForWriteError when the append
// gate or the new record cannot be locked (or the file is full); kPlayersCreateError
// when the file cannot be created. `player` is left as it was on a failure.
std::uint32_t loadPlayer(support::FileAccess& files, std::string_view userName,
                         const NewPlayerTerms& terms, const platform::Date& today,
                         PlayerRecord& player, std::string_view fileName = kPlayersFileName);

// Sets player.lastPlayed to `today` and player.losses to 0, then writes the whole
// record at `playerIndex` under its lock (without reading the stored one first).
// Messages: kPlayersReadError when the file cannot be opened,
// kPlayersLockForWriteError when the record cannot be locked.
void savePlayer(support::FileAccess& files, std::uint32_t playerIndex, const platform::Date& today,
                PlayerRecord& player, std::string_view fileName = kPlayersFileName);

}  // namespace zentar::records
