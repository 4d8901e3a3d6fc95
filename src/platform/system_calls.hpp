#pragma once
// The seam between the program and the kernel. Every system call of the DOS
// file emulation and of the caller's line, and the polls of the console
// terminal and of the timed writes, go through the installed SystemCalls, so
// that a test can make a call fail (EINTR, EAGAIN, EIO) and watch what the
// layer does with it. (The event loop's own wait, the console terminal's reads
// and writes, the console view and the child processes still call the kernel
// directly.) The methods behave exactly as the calls they are named after: -1
// with errno set on failure. Nothing here retries; the callers decide.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cerrno>

namespace zentar::platform {

class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* buffer, size_t size);
    virtual off_t lseek(int fd, off_t offset, int whence);
    virtual int ftruncate(int fd, off_t length);
    virtual int fallocate(int fd, int mode, off_t offset, off_t length);
    // Waits until the file's data (fdatasync) or the whole inode, a directory's
    // entries included (fsync), are on the disk.
    virtual int fdatasync(int fd);
    virtual int fsync(int fd);
    virtual int fstat(int fd, struct stat* info);
    virtual int stat(const char* path, struct stat* info);
    virtual int unlink(const char* path);
    // fcntl with a struct flock argument (F_OFD_SETLK, F_OFD_GETLK).
    virtual int fcntlLock(int fd, int command, struct flock* lock);
    // fcntl with an int argument (F_GETFL, F_SETFL, F_GETFD, F_SETFD).
    virtual int fcntlInt(int fd, int command, int argument);
    virtual int schedYield();
    // The terminal and modem-line calls of the serial line (tcgetattr, tcsetattr,
    // and ioctl with an int argument: TIOCMGET, TIOCMBIS, TIOCMBIC).
    virtual int tcgetattr(int fd, termios* modes);
    virtual int tcsetattr(int fd, int when, const termios* modes);
    virtual int ioctlInt(int fd, unsigned long request, int* argument);
    // The caller's line: waiting on it, and a socket's own calls.
    virtual int poll(pollfd* descriptors, nfds_t count, int timeoutMs);
    virtual int socket(int domain, int type, int protocol);
    virtual int connect(int fd, const sockaddr* address, socklen_t size);
    virtual int getsockopt(int fd, int level, int name, void* value, socklen_t* size);
    virtual ssize_t send(int fd, const void* buffer, size_t size, int flags);
    virtual ssize_t recv(int fd, void* buffer, size_t size, int flags);
};

// The calls in force: the kernel's, unless a test installed others.
SystemCalls& systemCalls();

// Installs `replacement` for the lifetime of this object (tests only). Nests.
class ScopedSystemCalls {
  public:
    explicit ScopedSystemCalls(SystemCalls& replacement);
    ~ScopedSystemCalls();
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

  private:
    SystemCalls* previous_;
};

// Runs `call` again for as long as it fails with EINTR.
template <class Call>
auto retryOnInterrupt(Call call) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

}  // namespace zentar::platform
