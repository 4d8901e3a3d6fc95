#pragma once
// Seeing from outside that some open waits in the kernel for a byte-range lock of a
// file: the kernel lists every such wait in /proc/locks ("->" before the lock
// asked for), with the file's device and inode.

#include <string>

namespace zentar::helpers {

// How many opens wait in the kernel for a lock of the file at `path`; -1 when
// the file or /proc/locks cannot be read.
int lockWaitersOf(const std::string& path);

// Waits until at least `count` opens wait for a lock of `path`, for up to
// `timeoutMs`: true once they do.
bool waitForLockWaiters(const std::string& path, int count = 1, int timeoutMs = 10'000);

}  // namespace zentar::helpers
