#pragma once
// System calls whose reads the disk fails, for the tests of what a failing disk
// does to a data file that is being read: installed with
// platform::ScopedSystemCalls, they let the first `bytesRead` bytes of reads
// through and then fail every read with `readError` (EIO unless told).

#include <cerrno>
#include <cstddef>

#include "platform/system_calls.hpp"

namespace zentar::helpers {

class FailingReads : public platform::SystemCalls {
  public:
    explicit FailingReads(std::size_t bytesRead = 0, int readError = EIO)
        : left_(bytesRead), readError_(readError) {}

    ssize_t read(int fd, void* buffer, size_t size) override {
        if (left_ == 0) return ++failed, errno = readError_, -1;
        const ssize_t got = SystemCalls::read(fd, buffer, size < left_ ? size : left_);
        if (got > 0) left_ -= static_cast<std::size_t>(got);
        return got;
    }

    int failed = 0;  // reads that were failed

  private:
    std::size_t left_;
    int readError_;
};

}  // namespace zentar::helpers
