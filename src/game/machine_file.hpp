#pragma once
// MACHINE.DAT on disk: the machine table (machine_table.hpp) as 25 text lines
// ended by CR LF, shared by every node so that they all play the same machine.
// The whole file is locked for each read and each write.
//
// None of these returns an error. A failure writes one line through
// files.message() (the local console: kMachineOpenError, kMachineReadError or
// kMachineWriteError from machine_table.hpp) and ends the program with
// support::endProgram(0). Errors of the line reads and writes themselves are not
// looked for: a short file leaves the later numbers 0 and messages empty.

#include <string_view>

#include "game/machine_table.hpp"
#include "support/file_access.hpp"

namespace zentar::game {

// Start-up: reads MACHINE.DAT into `machine` when it exists and can be read (a
// read-only file too: it is only read); otherwise sets `machine` to the default
// table and writes the file.
void loadMachineTable(support::FileAccess& files, MachineTable& machine,
                      std::string_view fileName = kMachineFileName);

// Replaces `machine` with the file's contents: opened for reading denying nobody
// (retrying while another node holds it), locked, read line by line (a missing
// line reads as empty), unlocked and closed. A file without any data reads as the
// default table: a node creating the file holds it empty for a moment before its
// lock, and the defaults are what it writes. Messages: kMachineOpenError when it
// cannot be opened, kMachineReadError when it cannot be locked; `machine` is then
// left as it was.
void readMachineFile(support::FileAccess& files, MachineTable& machine,
                     std::string_view fileName = kMachineFileName);

// Replaces the file with the 25 lines of `machine` through the data directory's
// journal (support/write_journal.hpp), so that a power cut leaves the old text
// or the new one whole: opened (created when missing) for writing and locked
// whole, so no other node reads it half written; the new text goes over the old,
// whose rest is then cut off, so a disk that refuses the new text (a run-time
// error) leaves the old file whole until the next call makes the entry. Messages:
// kMachineOpenError when it, or the journal beside it, cannot be opened for
// writing (a read-only file included), kMachineWriteError when it cannot be
// locked.
void writeMachineFile(support::FileAccess& files, const MachineTable& machine,
                      std::string_view fileName = kMachineFileName);

}  // namespace zentar::game
