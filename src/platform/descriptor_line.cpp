#include "platform/descriptor_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {
// Polls one descriptor without waiting; the revents, or POLLNVAL on failure.
short pollNow(int fd, short events) {
    pollfd p{fd, events, 0};
    const int ready = retryOnInterrupt([&] { return ::poll(&p, 1, 0); });
    if (ready < 0) return POLLNVAL;
    return ready == 0 ? 0 : p.revents;
}
}  // namespace

DescriptorLine::DescriptorLine(int inputFd, int outputFd, bool owned)
    : inputFd_(inputFd), outputFd_(outputFd), owned_(owned) {
    makeRaw();
}

void DescriptorLine::makeRaw() {
    // Both ends' modes are saved before either is changed: standard input and
    // output are often two descriptors of one terminal.
    auto save = [](int fd, SavedModes& saved) {
        if (fd >= 0 && ::isatty(fd) && ::tcgetattr(fd, &saved.modes) == 0) saved.fd = fd;
    };
    save(inputFd_, savedInput_);
    if (outputFd_ != inputFd_) save(outputFd_, savedOutput_);
    for (SavedModes* saved : {&savedInput_, &savedOutput_}) {
        if (saved->fd < 0) continue;
        termios raw = saved->modes;
        ::cfmakeraw(&raw);  // the speed is kept
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (retryOnInterrupt([&] { return ::tcsetattr(saved->fd, TCSANOW, &raw); }) != 0)
            saved->fd = -1;
    }
}

void DescriptorLine::restoreModes() {
    // Output still queued in the kernel has been processed already; a line that
    // has hung up refuses quietly.
    for (SavedModes* saved : {&savedOutput_, &savedInput_}) {
        if (saved->fd < 0) continue;
        retryOnInterrupt([&] { return ::tcsetattr(saved->fd, TCSANOW, &saved->modes); });
        saved->fd = -1;
    }
}

DescriptorLine::~DescriptorLine() {
    restoreModes();
    if (!owned_) return;
    ::close(inputFd_);
    if (outputFd_ != inputFd_) ::close(outputFd_);
}

int DescriptorLine::pollDescriptor() const {
    return hungUp_ ? -1 : inputFd_;
}

std::size_t DescriptorLine::receive(char* buffer, std::size_t max) {
    if (hungUp_ || max == 0) return 0;
    const short ready = pollNow(inputFd_, POLLIN);
    if ((ready & POLLIN) == 0) {
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
        return 0;
    }
    const ssize_t n = retryOnInterrupt([&] { return ::read(inputFd_, buffer, max); });
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) hungUp_ = true;
    return 0;
}

std::size_t DescriptorLine::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (!hungUp_ && sent < bytes.size()) {
        const short ready = pollNow(outputFd_, POLLOUT);
        if (ready & (POLLERR | POLLNVAL)) {
            hungUp_ = true;
            break;
        }
        if ((ready & POLLOUT) == 0) break;
        const ssize_t n = retryOnInterrupt(
            [&] { return ::write(outputFd_, bytes.data() + sent, bytes.size() - sent); });
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        hungUp_ = true;
    }
    return sent;
}

bool DescriptorLine::waitWritable(int timeoutMs) {
    if (hungUp_) return false;
    pollfd p{outputFd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0) return errno == EINTR;  // a signal: let the caller try again
    if (ready == 0) return false;
    return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
}

bool DescriptorLine::carrier() {
    if (hungUp_) return false;
    const short ready = pollNow(inputFd_, POLLIN);
    // Bytes still to read come first: the end of file behind them is found by
    // receive when they are taken.
    if ((ready & POLLIN) == 0 && (ready & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
    return !hungUp_;
}

std::unique_ptr<Line> openDescriptorLine(std::string_view where, std::string* problem) {
    auto fail = [&](std::string text) -> std::unique_ptr<Line> {
        if (problem != nullptr) *problem = std::move(text);
        return nullptr;
    };
    if (where == "stdio") return std::make_unique<DescriptorLine>(0, 1, false);
    if (where.starts_with("fd:")) {
        const std::string digits(where.substr(3));
        char* end = nullptr;
        errno = 0;
        const long fd = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || errno != 0 || fd < 0 || fd > 1 << 20 ||
            ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
            return fail("no open descriptor " + digits + " for the caller's line");
        }
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return std::make_unique<DescriptorLine>(static_cast<int>(fd), static_cast<int>(fd), true);
    }
    const std::string path(where);
    const int fd = retryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    return std::make_unique<DescriptorLine>(fd, fd, true);
}

}  // namespace zentar::platform
