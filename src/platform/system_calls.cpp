/*
 * Forwards each SystemCalls method, arguments and result unchanged, to the C library function
 * behind it, leaving errno as that call set it. One process-wide pointer decides which object
 * answers systemCalls(): it starts at the forwarding object here, and ScopedSystemCalls swaps it
 * and puts it back. The pointer has no lock, so a swap must not run alongside other threads'
 * calls.
 */
#include "platform/system_calls.hpp"

#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zentar::platform {

// The leading :: matters in all these methods: without it the name would find the member itself,
// which would call itself without end. The mode counts only when the flags can create a file.
int SystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int SystemCalls::close(int fd) {
    return ::close(fd);
}
ssize_t SystemCalls::read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}
ssize_t SystemCalls::write(int fd, const void* buffer, size_t size) {
    return ::write(fd, buffer, size);
}
off_t SystemCalls::lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
int SystemCalls::fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int SystemCalls::fdatasync(int fd) {
    return ::fdatasync(fd);
}
int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int SystemCalls::fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}
int SystemCalls::stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}
int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}
int SystemCalls::fcntlLock(int fd, int command, struct flock* lock) {
    return ::fcntl(fd, command, lock);
}
// Apart from fcntlLock because fcntl is variadic: the argument's type must match what the command
// reads.
int SystemCalls::fcntlInt(int fd, int command, int argument) {
    return ::fcntl(fd, command, argument);
}
int SystemCalls::schedYield() {
    return ::sched_yield();
}
int SystemCalls::tcgetattr(int fd, termios* modes) {
    return ::tcgetattr(fd, modes);
}
int SystemCalls::tcsetattr(int fd, int when, const termios* modes) {
    return ::tcsetattr(fd, when, modes);
}
int SystemCalls::ioctlInt(int fd, unsigned long request, int* argument) {
    return ::ioctl(fd, request, argument);
}
int SystemCalls::poll(pollfd* descriptors, nfds_t count, int timeoutMs) {
    return ::poll(descriptors, count, timeoutMs);
}
int SystemCalls::socket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}
int SystemCalls::connect(int fd, const sockaddr* address, socklen_t size) {
    return ::connect(fd, address, size);
}
int SystemCalls::getsockopt(int fd, int level, int name, void* value, socklen_t* size) {
    return ::getsockopt(fd, level, name, value, size);
}
ssize_t SystemCalls::send(int fd, const void* buffer, size_t size, int flags) {
    return ::send(fd, buffer, size, flags);
}
ssize_t SystemCalls::recv(int fd, void* buffer, size_t size, int flags) {
    return ::recv(fd, buffer, size, flags);
}

namespace {
SystemCalls kernelCalls;
SystemCalls* installed = &kernelCalls;
}  // namespace

// Looks the pointer up at each call, so a reference kept across a swap still reaches the earlier
// object.
SystemCalls& systemCalls() {
    return *installed;
}

// Saves the object in force before replacing it; `replacement` is not copied and must outlive this
// one.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls& replacement) : previous_(installed) {
    installed = &replacement;
}

// Nested objects must end in reverse order: with B installed over A, B's end brings back A, then
// A's end the kernel's.
ScopedSystemCalls::~ScopedSystemCalls() {
    installed = previous_;
}

}  // namespace zentar::platform
