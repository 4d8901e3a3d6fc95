#pragma once
// System calls whose writes the disk refuses, for the tests of what a full disk,
// a quota or a failing disk does to a data file: installed with
// platform::ScopedSystemCalls, they let the first `bytesAccepted` bytes of writes
// through and then fail every write with `writeError`; a request to set disk
// space aside fails with `reserveError` when that is not 0.

#include <cerrno>
#include <cstddef>
#include <vector>

#include "platform/system_calls.hpp"

namespace zentar::helpers {

class RefusedWrites : public platform::SystemCalls {
  public:
    RefusedWrites(int writeError, std::size_t bytesAccepted, int reserveError = 0)
        : writeError_(writeError), accepted_(bytesAccepted), reserveError_(reserveError) {}

    ssize_t write(int fd, const void* buffer, size_t size) override {
        if (accepted_ == 0) return errno = writeError_, -1;
        const std::size_t now = size < accepted_ ? size : accepted_;
        const ssize_t put = SystemCalls::write(fd, buffer, now);
        if (put > 0) accepted_ -= static_cast<std::size_t>(put);
        return put;
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        ++reserves;
        if (reserveError_ != 0) return errno = reserveError_, -1;
        return SystemCalls::fallocate(fd, mode, offset, length);
    }

    int reserves = 0;

  private:
    int writeError_;
    std::size_t accepted_;
    int reserveError_;
};

// The ways a disk refuses a write, and the run-time error each must end the call
// with: 101 for a full disk or a quota, 29 (write fault) for a failing disk.
struct RefusedWriteCase {
    const char* what;
    int writeError;
    std::size_t accepted;  // bytes written before the writes fail
    int reserveError;      // 0: the space is set aside
    int runTimeError;
    // The disk refuses only part way into the write: an overwrite in place has
    // changed some bytes by then.
    bool partWritten() const { return accepted > 0; }
};

inline const std::vector<RefusedWriteCase>& refusedWriteCases() {
    static const std::vector<RefusedWriteCase> cases = {
        {"full disk, found when the space is set aside", ENOSPC, 0, ENOSPC, 101},
        {"over quota, found when the space is set aside", EDQUOT, 0, EDQUOT, 101},
        {"full disk found only by the write", ENOSPC, 0, EOPNOTSUPP, 101},
        {"full disk after 100 bytes, no space set aside", ENOSPC, 100, EOPNOTSUPP, 101},
        {"over quota after 200 bytes, no space set aside", EDQUOT, 200, EOPNOTSUPP, 101},
        {"disk error", EIO, 0, 0, 29},
        {"disk error after 100 bytes", EIO, 100, 0, 29},
    };
    return cases;
}

}  // namespace zentar::helpers
