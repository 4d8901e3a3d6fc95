#pragma once
// Opening and locking the files several nodes share. Every open names a DOS access
// (0 read, 1 write, 2 read and write) and sharing (00h compatibility, 10h deny
// all, 20h deny write, 30h deny read, 40h deny none); when another node holds the
// file in a conflicting mode the open waits 1000 ms on the clock and tries again,
// up to 60 attempts (and a pause after the last), then gives up. Any other
// failure (file or path not found, a directory, too many open files, a read-only
// file opened for writing) gives up at once. A name that matches two directory
// entries differing only in letter case gives up at once, with one line naming
// both on the local console (so does a symbolic link). Otherwise a failed open
// reports nothing: the caller shows its own message. An open answers ok, or a
// failure with the DOS error of its last attempt that has been said where it
// needed saying and is not to be retried again.
//
// Each open first sets the default open mode to access OR sharing and leaves it
// so.
//
// Locks are byte ranges of DOS offsets and lengths, exclusive against every other
// open of the file. A lock gives up after about a minute. On a clock that runs in
// real time (Clock::isRealTime) a range another node holds is waited for in the
// kernel, so it is had the moment that node lets it go: in slices of at most
// kKernelWaitSliceMs, each followed by a pause of 0 on the clock, so that a stop
// signal, or a hang-up or F9 in the door, is seen within a slice; any other
// failure pauses 1000 ms before the next attempt. On another clock (the tests'
// manual ones) every failed attempt is followed by a pause of 1000 ms, 60
// attempts in all.

#include <cstdint>
#include <string_view>

#include "platform/dos_file.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"
#include "support/text_file.hpp"

namespace zentar::support {

// The range lockTextFile and unlockTextFile cover: any text file the game writes.
inline constexpr std::uint32_t kWholeTextFile = 999'999'999;

// Opens the existing file `name` for reading lines in access OR sharing.
// Without sharing: read-only.
[[nodiscard]] platform::Status openTextShared(FileAccess& files, TextFile& file,
                                              std::string_view name, std::uint16_t access,
                                              std::uint16_t sharing);

// Creates `name` empty (an existing file is emptied) and opens it for writing, as
// DOS's create opens: read and write, compatibility sharing (the sharing value
// only becomes the default open mode). With sharing in force the whole-file range
// is locked before the file is emptied and stays locked until unlockTextFile or
// close, so no other node ever reads the emptied file; an existing file another
// node holds locked is waited for as a lock is (see above: in the kernel on a
// real-time clock, for the open's minute), or, on another clock, closed and
// tried again like a sharing conflict.
[[nodiscard]] platform::Status createTextShared(FileAccess& files, TextFile& file,
                                                std::string_view name, std::uint16_t access,
                                                std::uint16_t sharing);

// As createTextShared, but the old bytes are not emptied at the open: the writer
// writes over them from the start and then cuts the rest (TextFile::cutRest).
// Rewriting a file in place costs the file system far less than emptying it
// first. With sharing in force the whole-file range is locked as above, so no
// other node reads the file while it holds old and new bytes together.
[[nodiscard]] platform::Status rewriteTextShared(FileAccess& files, TextFile& file,
                                                 std::string_view name, std::uint16_t access,
                                                 std::uint16_t sharing);

// Opens the existing file `name` as records of `recordSize` bytes, in the default
// open mode (which is first set to access OR sharing when sharing is in force).
[[nodiscard]] platform::Status openRecordFileShared(FileAccess& files, RecordFile& file,
                                                    std::string_view name, std::uint16_t recordSize,
                                                    std::uint16_t access, std::uint16_t sharing);

// Creates `name` empty (an existing file is emptied) and opens it as records of
// `recordSize` bytes in access OR sharing. The sharing is checked before anything
// is emptied, and the file is never left open in another mode in between.
// Without sharing: one plain DOS create (read and write, compatibility).
[[nodiscard]] platform::Status createRecordFileShared(FileAccess& files, RecordFile& file,
                                                      std::string_view name,
                                                      std::uint16_t recordSize,
                                                      std::uint16_t access, std::uint16_t sharing);

// Opens `name` as records of `recordSize` bytes in access OR sharing, creating it
// empty when it does not exist yet; an existing file keeps its contents. This is
// the create for files several nodes may create at the same moment: the second
// node opens what the first has created (and perhaps written) instead of emptying
// it. Retries as openRecordFileShared. Without sharing: one plain attempt in read
// and write, compatibility sharing.
[[nodiscard]] platform::Status openOrCreateRecordFileShared(FileAccess& files, RecordFile& file,
                                                            std::string_view name,
                                                            std::uint16_t recordSize,
                                                            std::uint16_t access,
                                                            std::uint16_t sharing);

// Locks `length` bytes from `offset` of the open file `handle`: ok when locked,
// otherwise the failure of the last attempt (33 when another node still holds
// the bytes after the minute).
[[nodiscard]] platform::Status lockRegion(FileAccess& files, platform::DosHandle handle,
                                          std::uint32_t offset, std::uint32_t length);

// Locks a range that its holders keep only for moments (the program's own gates,
// not the data), taking turns with the other nodes that wait for it: a node that
// finds the range held, or others waiting, takes a place in the range's line of
// waiters (platform/lock_line.hpp) and tries the range only when no one ahead of
// it is left, so the waiters have the range in the order they came, and a node
// that has just let it go queues behind them. On a clock that runs in real time
// (Clock::isRealTime) the first in line waits for the range in the kernel, and
// each one behind it for the place ahead of its own, so each wakes the moment
// what it waits for is let go; the waits are slices of at most
// kKernelWaitSliceMs, each followed by a pause of 0 on the clock, so that a stop
// signal, or a hang-up or F9 in the door, is seen within a slice. On another
// clock (the tests' manual ones) a waiter instead tries again after pauses of
// kShortLockPauseMs, the same however long it has waited. It gives up after
// `waitMs` with the DOS error of the last attempt (33 while others were still
// ahead). Ok when locked. Its place is given up on every way out.
inline constexpr int kKernelWaitSliceMs = 100;
inline constexpr int kShortLockPauseMs = 1;
[[nodiscard]] platform::Status lockShortHeld(FileAccess& files, platform::DosHandle handle,
                                             std::uint32_t offset, std::uint32_t length,
                                             int waitMs);

// One attempt to release the range; a range not locked is ignored.
void unlockRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                  std::uint32_t length);

// The same two for an open record file, which knows its access without asking
// the kernel at every lock.
[[nodiscard]] platform::Status lockRegion(FileAccess& files, RecordFile& file, std::uint32_t offset,
                                          std::uint32_t length);
void unlockRegion(FileAccess& files, RecordFile& file, std::uint32_t offset, std::uint32_t length);

// As lockRegion and lockTextFile, for a lock that other nodes hold only for the
// few system calls of one read or write of a small file (MACHINE.DAT). On a clock
// that is not real time a range found held is tried again at once a number of
// times, yielding the processor in between, before each pause of the retries;
// on a real-time clock the kernel's wait already has it at the release.
[[nodiscard]] platform::Status lockRegionPromptly(FileAccess& files, RecordFile& file,
                                                  std::uint32_t offset, std::uint32_t length);
[[nodiscard]] platform::Status lockRegionPromptly(FileAccess& files, platform::DosHandle handle,
                                                  std::uint32_t offset, std::uint32_t length);
[[nodiscard]] platform::Status lockTextFilePromptly(FileAccess& files, TextFile& file);

// One attempt at the lock, without the retries: ok, or the DOS error (33 when
// another open holds any of the bytes).
[[nodiscard]] platform::Status tryLockRegion(FileAccess& files, RecordFile& file,
                                             std::uint32_t offset, std::uint32_t length);

// lockRegion over bytes 0 to 999,999,998 of the text file.
[[nodiscard]] platform::Status lockTextFile(FileAccess& files, TextFile& file);
// Writes out the text buffered so far, then unlockRegion over the same range.
void unlockTextFile(FileAccess& files, TextFile& file);

}  // namespace zentar::support
