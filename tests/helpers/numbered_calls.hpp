#pragma once
// System calls counted one by one, every kind alike, so that a test can act at
// the call numbered `at` (from 0): refuse it with `error` (the call is not made;
// a close is made and still reported failed, as Linux does on EIO), or kill the
// process there with SIGKILL (error 0). The probe that strace and a debugger
// make by hand, run over every call of an operation in turn.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/system_calls.hpp"

namespace zentar::helpers {

class NumberedCalls : public platform::SystemCalls {
  public:
    NumberedCalls(std::size_t at, int error) : at_(at), error_(error) {}

    // True once the call numbered `at` was reached; which kind it was.
    bool reached() const { return !hit.empty(); }
    std::string hit;
    std::size_t calls = 0;

    int open(const char* path, int flags, mode_t mode) override {
        if (act("open")) return -1;
        return SystemCalls::open(path, flags, mode);
    }
    int close(int fd) override {
        if (act("close")) {
            SystemCalls::close(fd);
            return errno = error_, -1;
        }
        return SystemCalls::close(fd);
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        return act("read") ? -1 : SystemCalls::read(fd, buffer, size);
    }
    ssize_t write(int fd, const void* buffer, size_t size) override {
        return act("write") ? -1 : SystemCalls::write(fd, buffer, size);
    }
    off_t lseek(int fd, off_t offset, int whence) override {
        return act("lseek") ? -1 : SystemCalls::lseek(fd, offset, whence);
    }
    int ftruncate(int fd, off_t length) override {
        return act("ftruncate") ? -1 : SystemCalls::ftruncate(fd, length);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        return act("fallocate") ? -1 : SystemCalls::fallocate(fd, mode, offset, length);
    }
    int fdatasync(int fd) override { return act("fdatasync") ? -1 : SystemCalls::fdatasync(fd); }
    int fsync(int fd) override { return act("fsync") ? -1 : SystemCalls::fsync(fd); }
    int fstat(int fd, struct stat* info) override {
        return act("fstat") ? -1 : SystemCalls::fstat(fd, info);
    }
    int stat(const char* path, struct stat* info) override {
        return act("stat") ? -1 : SystemCalls::stat(path, info);
    }
    int fcntlLock(int fd, int command, struct flock* lock) override {
        return act("fcntl lock") ? -1 : SystemCalls::fcntlLock(fd, command, lock);
    }
    int fcntlInt(int fd, int command, int argument) override {
        return act("fcntl") ? -1 : SystemCalls::fcntlInt(fd, command, argument);
    }

  private:
    // True when this call is to fail (errno set); kills the process when asked.
    bool act(const char* kind) {
        if (calls++ != at_) return false;
        hit = kind;
        if (error_ == 0) ::kill(::getpid(), SIGKILL);
        errno = error_;
        return true;
    }

    std::size_t at_;
    int error_;
};

}  // namespace zentar::helpers
