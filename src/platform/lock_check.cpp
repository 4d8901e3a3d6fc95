#include "platform/lock_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/byte_locks.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

// Where the sharing locks of every open lie (dos_file.cpp), the highest offsets
// the door locks: a file system that takes 64-bit lock offsets takes them.
constexpr off_t kProbeOffset = off_t{1} << 62;
constexpr int kNameAttempts = 16;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) systemCalls().close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string errorText(int error) {
    return std::strerror(error);
}

// Two opens of one new file in `directory`: {first, second}, or an errno.
int openTwice(const std::string& directory, Descriptor& first, Descriptor& second) {
    SystemCalls& calls = systemCalls();
    first = Descriptor(calls.open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (first.get() >= 0) {
        const std::string again = "/proc/self/fd/" + std::to_string(first.get());
        second = Descriptor(calls.open(again.c_str(), O_RDWR | O_CLOEXEC, 0));
        if (second.get() >= 0) return 0;
        first = Descriptor();
    }
    // A file system without unnamed files (a network one, mostly): a name that
    // only this process uses, gone again before anything else happens. A name
    // another machine's process of the same number has, or one a killed node
    // left, is passed over.
    std::string name;
    for (int attempt = 0; attempt < kNameAttempts && first.get() < 0; ++attempt) {
        name = directory + "/.zentar-lock-check." + std::to_string(static_cast<long>(::getpid())) +
               "." + std::to_string(attempt);
        first = Descriptor(
            calls.open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (first.get() < 0 && errno != EEXIST) return errno;
    }
    if (first.get() < 0) return EEXIST;
    second = Descriptor(calls.open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0));
    const int error = errno;
    calls.unlink(name.c_str());
    return second.get() >= 0 ? 0 : error;
}

}  // namespace

Status checkLocksEnforced(const std::string& directory) {
    Descriptor first, second;
    if (const int error = openTwice(directory, first, second); error != 0)
        return Status::failure("no file can be made there to test its locks (" + errorText(error) +
                               ")");
    if (setByteLock(first.get(), F_WRLCK, kProbeOffset, 1) != 0)
        return Status::failure("its file system refuses byte-range locks (" + errorText(errno) +
                               ")");
    if (setByteLock(second.get(), F_WRLCK, kProbeOffset, 1) == 0)
        return Status::failure("its file system does not keep a lock from one open out of another");
    if (errno != EAGAIN && errno != EACCES)
        return Status::failure("its file system cannot say whether a byte is locked (" +
                               errorText(errno) + ")");
    return {};
}

}  // namespace zentar::platform
