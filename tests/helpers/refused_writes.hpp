#pragma once
// System calls whose writes the disk refuses, for the tests of what a full disk,
// a quota or a failing disk does to a data file: installed with
// platform::ScopedSystemCalls, they let the first `bytesAccepted` bytes of writes
// through and then fail every write with `writeError`; a request to set disk
// space aside fails with `reserveError` when that is not 0.

#include <cerrno>
#include <cstddef>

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

}  // namespace zentar::helpers
