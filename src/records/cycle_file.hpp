#pragma once
// CYCLE.DAT, the one 268-byte record of the play cycle (cycle_record.hpp), shared
// by every node: reading it at start-up (creating it on the first start-up ever),
// rewriting it, and holding it locked through a rollover.
//
// Every access locks bytes 0 to 267. A failure writes one line through
// files.message() (the local console) and ends the program with
// support::endProgram(0); an open file closes on the way out, releasing its lock.

#include <cstdint>
#include <string_view>

#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"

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
// when it is still missing and the record is written only when, under the lock,
// the file still holds no whole record; otherwise the record another node has
// just written is read and used.
//
// Messages: kCycleOpenForReadError when the existing file cannot be opened,
// kCycleLockForReadError when it cannot be locked for the read,
// kCycleCreateError when it cannot be created, kCycleLockForWriteError when it
// cannot be locked for writing the new record.
void loadCycle(support::FileAccess& files, const platform::Date& today, CycleRecord& cycle,
               std::string_view fileName = kCycleFileName);

// Rewrites CYCLE.DAT with `cycle` under its lock, in one operation of its own
// (open, lock, write, unlock, close). Messages: kCycleOpenForWriteError when the
// file cannot be opened, kCycleLockForWriteError when it cannot be locked.
// Do not call it while a LockedCycleFile of this process holds the record: the
// lock would never be granted; write through the LockedCycleFile instead.
void writeCycle(support::FileAccess& files, const CycleRecord& cycle,
                std::string_view fileName = kCycleFileName);

// CYCLE.DAT held open (read and write, denying other nodes nothing) with its 268
// bytes locked for as long as this object lives: the rollover's guard. While it is
// held, every other node's loadCycle, writeCycle or lockCycleFile waits (retrying
// once a second, up to a minute) and then sees what was written under it.
//
// The rollover uses it so that a cycle is rolled over once, however many nodes
// find it ended at the same start-up:
//
//     if (cycleHasEnded(...state.cycle...)) {
//         LockedCycleFile locked = lockCycleFile(files);
//         locked.read(state.cycle);              // another node may have rolled over
//         if (cycleHasEnded(...state.cycle...))  // still ended: roll over, once
//             ... clear or prune the bulletins, locked.write(state.cycle),
//                 reset the stakes ...
//     }                                          // unlocked and closed here
//
// Destroying it unlocks and closes (also when the program ends by ProgramEnd).
class LockedCycleFile {
  public:
    LockedCycleFile(LockedCycleFile&& other) noexcept = default;
    LockedCycleFile& operator=(LockedCycleFile&&) = delete;
    LockedCycleFile(const LockedCycleFile&) = delete;
    LockedCycleFile& operator=(const LockedCycleFile&) = delete;
    ~LockedCycleFile();

    // Reads the record into `cycle`. Returns false, leaving `cycle` as it was, when
    // the file holds less than one whole record.
    bool read(CycleRecord& cycle);
    // Writes `cycle` as the file's record (under the lock this object holds).
    void write(const CycleRecord& cycle);

  private:
    friend LockedCycleFile lockCycleFile(support::FileAccess&, std::string_view);
    LockedCycleFile(support::FileAccess& files, support::RecordFile file);

    support::FileAccess* files_;
    support::RecordFile file_;
};

// Opens the existing CYCLE.DAT and locks its record. Messages:
// kCycleOpenForWriteError when it cannot be opened, kCycleLockForWriteError when
// it cannot be locked (another node held it for over a minute).
LockedCycleFile lockCycleFile(support::FileAccess& files,
                              std::string_view fileName = kCycleFileName);

}  // namespace zentar::records
