/*
 * Fills a struct flock and passes it to fcntl, to set a byte-range lock or probe for one, and
 * picks the lock type a descriptor can hold.
 */
#include "platform/byte_locks.hpp"

#include "platform/system_calls.hpp"

namespace zentar::platform {

int setByteLock(int fd, short type, off_t start, off_t length) {
    // The empty braces also zero l_pid, which the F_OFD commands require.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return retryOnInterrupt([&] { return systemCalls().fcntlLock(fd, F_OFD_SETLK, &lock); });
}

int bytesHeldElsewhere(int fd, off_t start, off_t length) {
    struct flock lock {};
    // A write lock conflicts with shared and exclusive locks alike, so this probe finds either.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (retryOnInterrupt([&] { return systemCalls().fcntlLock(fd, F_OFD_GETLK, &lock); }) != 0)
        return -1;
    return lock.l_type == F_UNLCK ? 0 : 1;
}

short lockTypeOf(int fd) {
    const int flags = systemCalls().fcntlInt(fd, F_GETFL, 0);
    if (flags == -1) return -1;
    return (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
}

}  // namespace zentar::platform
