#pragma once
// The OFD byte-range lock calls that the DOS file emulation and the lock line
// share (platform only): every lock is an F_OFD lock, so it belongs to the open,
// not the process, and goes with the open's last descriptor.

#include <fcntl.h>
#include <sys/types.h>

namespace zentar::platform {

// F_OFD_SETLK of `type` (F_RDLCK, F_WRLCK, F_UNLCK) on [start, start + length),
// retried when a signal breaks it: 0, or -1 with errno.
int setByteLock(int fd, short type, off_t start, off_t length);

// 1 when another open holds a byte of [start, start + length), 0 when nobody
// does, -1 when the kernel cannot say.
int bytesHeldElsewhere(int fd, off_t start, off_t length);

// The lock an open takes on its data: shared (F_RDLCK) for a read-only
// descriptor, which cannot hold a write lock, else F_WRLCK; -1 when the kernel
// cannot say what the descriptor is open for (a bad handle).
short lockTypeOf(int fd);

}  // namespace zentar::platform
