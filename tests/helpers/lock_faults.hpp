#pragma once
// System calls of a file system whose locks do not work as the door needs, for
// the tests of the start-up's lock check: installed with
// platform::ScopedSystemCalls, they make byte-range locks succeed without
// keeping anyone out, or fail, or make no unnamed file (as a network file
// system), or no file at all. Everything else is the kernel's.

#include <fcntl.h>

#include <cerrno>

#include "platform/system_calls.hpp"

namespace zentar::helpers {

enum class LockFault {
    none,
    locksIgnored,    // every lock is had, so none keeps another open out
    locksRefused,    // every lock fails with `error` (ENOLCK: no lock daemon)
    noUnnamedFiles,  // O_TMPFILE fails with EOPNOTSUPP
    noNewFiles,      // every create fails with `error` (EACCES)
};

class LockFaults : public platform::SystemCalls {
  public:
    explicit LockFaults(LockFault fault, int error = 0) : fault_(fault), error_(error) {}

    int open(const char* path, int flags, mode_t mode) override {
        const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
        if ((fault_ == LockFault::noUnnamedFiles || fault_ == LockFault::noNewFiles) &&
            (flags & O_TMPFILE) == O_TMPFILE)
            return errno = EOPNOTSUPP, -1;
        if (fault_ == LockFault::noNewFiles && creates) return errno = error_, -1;
        return SystemCalls::open(path, flags, mode);
    }
    int fcntlLock(int fd, int command, struct flock* lock) override {
        if (fault_ == LockFault::locksIgnored) {
            if (command == F_OFD_GETLK) lock->l_type = F_UNLCK;
            return 0;
        }
        if (fault_ == LockFault::locksRefused) return errno = error_, -1;
        return SystemCalls::fcntlLock(fd, command, lock);
    }
    int unlink(const char* path) override {
        ++unlinks;
        return SystemCalls::unlink(path);
    }

    int unlinks = 0;

  private:
    LockFault fault_;
    int error_;
};

}  // namespace zentar::helpers
