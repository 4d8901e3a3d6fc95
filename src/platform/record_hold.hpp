#pragma once
// A record of a shared file held by one call for as long as the call lasts,
// while its bytes stay free for every node's short reads and writes: the hold
// is a write lock on one byte of a band reserved for holds, byte n for record
// n, far beyond any DOS offset (from 2^61, above the lock lines' bands and
// below the bytes where opens publish their sharing; see lock_line.hpp and
// dos_file.hpp). Nothing is written there. The lock belongs to the open that
// took it, so it ends when that open closes, and the kernel drops it with
// every other lock of a node that dies, even by SIGKILL: a hold never outlives
// its call.

#include <cstdint>

#include "platform/dos_file.hpp"

namespace zentar::platform {

// Takes the hold on record `record` for the open `handle`, without waiting: ok
// when this open holds the record now (taken again by the open that holds it,
// it is held still); 33, which may be retried, when another open holds it; 5
// when the open cannot hold anything out (it is read-only, or not a file open
// for writing), or 36 when the kernel has no room for another lock.
[[nodiscard]] Status holdRecord(DosHandle handle, std::uint32_t record);

}  // namespace zentar::platform
