#pragma once
// The line of waiters for one of the program's own short-held locks (a byte range
// of a shared file that its holders keep only for moments). Without it, a node
// that lets the lock go and wants it again takes it back within a fraction of a
// millisecond, long before a waiter that sleeps between attempts looks again, so
// with many nodes one waiter can lose for seconds.
//
// A place in the line is a write lock on one byte of a band reserved for the lock
// at `lockOffset`, far beyond any DOS offset and below the bytes where opens
// publish their sharing: place n is byte n of the band. A waiter joins one place
// behind the highest place held, tries the lock itself only while no lower place
// is held, and leaves once it has the lock or gives up. So the lock goes round in
// the order the waiters came, and a node that has just let it go queues behind
// those already waiting. The places are locks, not bytes: nothing is written to
// the file, and the system drops a dead node's place with its other locks, so the
// line never waits on a node that is gone. The line only decides who tries when:
// the lock itself still keeps out every other holder, also where two waiters
// think it is their turn (after a race at joining, or a band that ran full and
// started again at place 0).

#include <cstdint>

#include "platform/dos_file.hpp"

namespace zentar::platform {

inline constexpr std::int64_t kNoPlace = -1;

// The highest place another open of the file holds in the line for the lock at
// `lockOffset` of `handle`; kNoPlace when nobody waits (or the kernel cannot say).
std::int64_t highestLockLinePlace(DosHandle handle, std::uint32_t lockOffset);

// Takes the place behind the highest one held: its number, or kNoPlace when no
// place could be taken (a read-only descriptor, which cannot hold a write lock, a
// failed lock call, or a line that kept changing under every attempt).
std::int64_t joinLockLine(DosHandle handle, std::uint32_t lockOffset);

// Whether no other open holds a place below `place`: its holder's turn to try the
// lock. True when the kernel cannot say, so that a waiter is never held back by
// an error.
bool firstInLockLine(DosHandle handle, std::uint32_t lockOffset, std::int64_t place);

// Gives the place up; kNoPlace is ignored.
void leaveLockLine(DosHandle handle, std::uint32_t lockOffset, std::int64_t place);

// The waits in the kernel, which wake as soon as what they wait for is let go.
// Each blocks in F_OFD_SETLKW for at most `timeoutMs` (REQUIRES: > 0) of steady
// time. The time limit is a timer of this thread that raises SIGURG, handled
// (without SA_RESTART, so that it breaks the wait) and unblocked in the thread
// only for the length of the call, both put back as they were after it; SIGURG
// is otherwise ignored by default and the program asks for it nowhere. A stop
// signal (SIGHUP, SIGTERM, SIGINT) that the program catches breaks the wait at
// once, as a time-out does: for the call's length its handler is installed
// without SA_RESTART. Nothing else can break it (a hang-up, a key), so a caller
// that must notice those waits in slices.

// Waits for the range, locked as lockRegionOf locks it: ok once had; 33, which
// may be retried, when the time ran out (or a signal broke the wait); another
// DOS error at once.
[[nodiscard]] Status waitForRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length,
                                     int timeoutMs);

// Waits until the nearest place held ahead of `place` in the line for the lock at
// `lockOffset` is given up: ok then, or at once when no place is held ahead; 33,
// which may be retried, when the time ran out (or a signal broke the wait);
// another DOS error when the wait could not be made. The caller looks at the
// line again afterwards.
[[nodiscard]] Status waitForPlaceAhead(DosHandle handle, std::uint32_t lockOffset,
                                       std::int64_t place, int timeoutMs);

}  // namespace zentar::platform
