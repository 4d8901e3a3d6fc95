#pragma once
// CYCLE.DAT, the one 268-byte record of the play cycle (cycle_record.hpp), shared
// by every node: reading it at start-up (creating it on the first start-up ever),
// rewriting it, and holding it locked through a rollover.
//
// Every access locks bytes 0 to 267. The record that loadCycle creates is written
// through the journal (support/write_journal.hpp), synced with the new file's
// directory: a power cut may keep a new file's length without its bytes, and a
// record of zeros would read as a cycle. A rollover writes its record as part of
// its own journal entry (cycle_rollover.hpp), not through writeCycle.
//
// A failure writes one line through
// files.message() (the local console) and ends the program with
// support::endProgram(0); an open file closes on the way out, releasing its lock.

#include <cstdint>
#include <string_view>

#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"
#include "support/write_journal.hpp"

namespace zentar::records {

inline constexpr std::string_view kCycleFileName = "CYCLE.DAT";

// The console lines of the cycle file's failures.
inline constexpr std::string_view kCycleOpenForReadError = "Error reading CYCLE.DAT";
inline constexpr std::string_view kCycleLockForReadError = "error reading from CYCLE.DAT";
inline constexpr std::string_view kCycleCreateError = "error writing CYCLE.DAT";
inline constexpr std::string_view kCycleLockForWriteError = "error writing to CYCLE.DAT";
inline constexpr std::string_view kCycleOpenForWriteError = "Error opening CYCLE.DAT";

// Fills `cycle` from CYCLE.DAT. When there is no file (or it holds less than one
// whole record) a new record is made, starting `today`, with
// "Nobody yet!" and 0, written to the file and left in `cycle`.
//
// Two nodes that both find no file do not both write: the file is created only
// when it is still missing and the record is written only when, holding the
// journal lock (through which every write of the record goes) and then the
// record's lock, the file still holds no whole record; otherwise the record
// another node has just written is read and used.
//
// Messages: kCycleOpenForReadError when the existing file cannot be opened,
// kCycleLockForReadError when it cannot be locked for the read,
// kCycleCreateError when it cannot be created, kCycleLockForWriteError when it
// cannot be locked for writing the new record.
void loadCycle(support::FileAccess& files, const platform::Date& today, CycleRecord& cycle,
               std::string_view fileName = kCycleFileName);

// Rewrites CYCLE.DAT with `cycle` under its lock, as one journal entry of its own.
// Messages: kCycleOpenForWriteError when the file cannot be opened,
// kCycleLockForWriteError when it cannot be locked.
void writeCycle(support::FileAccess& files, const CycleRecord& cycle,
                std::string_view fileName = kCycleFileName);

// The journal's write of `cycle` over the record of the existing file
// `fileName`, its 268 bytes locked: `openError` when the file cannot be opened,
// kCycleLockForWriteError when it cannot be locked.
support::JournalWrite cycleJournalWrite(const CycleRecord& cycle, std::string_view openError,
                                        std::string_view fileName = kCycleFileName);

}  // namespace zentar::records
