#include "platform/descriptor_line.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/ending_signals.hpp"
#include "platform/serial_device.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

// Polls one descriptor without waiting; the revents. A poll that fails (short
// of memory, say) tells nothing about the line, so it reads as nothing ready
// rather than as a hang-up: a descriptor that is no longer open is POLLNVAL in
// the revents of a poll that succeeds.
short pollNow(int fd, short events) {
    pollfd p{fd, events, 0};
    const int ready = retryOnInterrupt([&] { return systemCalls().poll(&p, 1, 0); });
    return ready > 0 ? p.revents : 0;
}

bool isSocket(int fd) {
    struct stat info {};
    return systemCalls().fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool isTerminal(int fd) {
    termios modes{};
    return systemCalls().tcgetattr(fd, &modes) == 0;
}

// Closes a descriptor once. Linux frees the descriptor even when close is
// interrupted, so it is never tried again: a second close could take a
// descriptor that another part of the program has opened since.
void closeOnce(int fd) {
    systemCalls().close(fd);
}

// The terminal modes to give back when the program dies of an ending signal
// before the line's destructor can run. Prepared while the line is open, so that
// the handler only reads it; the handler then passes the signal on to whoever
// handled it before (the console's own restore), and so to its default action.
// The signals are the ending signals (ending_signals.hpp) not ignored when the
// handlers go in.
struct CrashModes {
    struct Entry {
        volatile std::sig_atomic_t armed = 0;
        int fd = -1;
        termios modes{};
    };
    Entry entries[2];
    int users = 0;
    bool replaced[NSIG]{};
    struct sigaction previous[NSIG] {};
};
CrashModes crashModes;

// The kernel's calls are made directly here: a signal may land while a test's
// SystemCalls are being installed or torn down.
void onCrashSignal(int signal) {
    const int savedErrno = errno;
    for (CrashModes::Entry& e : crashModes.entries) {
        if (!e.armed) continue;
        e.armed = 0;
        ::tcsetattr(e.fd, TCSANOW, &e.modes);
    }
    if (signal > 0 && signal < NSIG && crashModes.replaced[signal])
        ::sigaction(signal, &crashModes.previous[signal], nullptr);
    errno = savedErrno;
    ::raise(signal);  // delivered to the previous handler once this one returns
}

// Arms an entry for `fd`; the handlers are installed with the first one.
CrashModes::Entry* armCrashModes(int fd, const termios& modes) {
    for (CrashModes::Entry& e : crashModes.entries) {
        if (e.armed) continue;
        e.fd = fd;
        e.modes = modes;
        if (crashModes.users++ == 0) {
            struct sigaction action {};
            action.sa_handler = onCrashSignal;
            sigemptyset(&action.sa_mask);
            for (int signal = 1; signal < NSIG; ++signal) {
                crashModes.replaced[signal] = false;
                struct sigaction current {};
                if (!isEndingSignal(signal) || ::sigaction(signal, nullptr, &current) != 0 ||
                    current.sa_handler == SIG_IGN)
                    continue;
                if (::sigaction(signal, &action, &crashModes.previous[signal]) == 0)
                    crashModes.replaced[signal] = true;
            }
        }
        e.armed = 1;
        return &e;
    }
    return nullptr;
}

void disarmCrashModes(int fd) {
    for (CrashModes::Entry& e : crashModes.entries) {
        if (!e.armed || e.fd != fd) continue;
        e.armed = 0;
        if (--crashModes.users == 0) {
            for (int signal = 1; signal < NSIG; ++signal) {
                if (crashModes.replaced[signal])
                    ::sigaction(signal, &crashModes.previous[signal], nullptr);
                crashModes.replaced[signal] = false;
            }
        }
        return;
    }
}

}  // namespace

DescriptorLine::DescriptorLine(int inputFd, int outputFd, bool owned, Kind kind)
    : inputFd_(inputFd), outputFd_(outputFd), owned_(owned), kind_(kind) {
    socket_ = isSocket(outputFd_);
    makeRaw();
}

void DescriptorLine::makeRaw() {
    // Both ends' modes are saved before either is changed: standard input and
    // output are often two descriptors of one terminal.
    auto save = [](int fd, SavedModes& saved) {
        if (fd >= 0 && systemCalls().tcgetattr(fd, &saved.modes) == 0) saved.fd = fd;
    };
    save(inputFd_, savedInput_);
    if (outputFd_ != inputFd_) save(outputFd_, savedOutput_);
    for (SavedModes* saved : {&savedInput_, &savedOutput_}) {
        if (saved->fd < 0) continue;
        termios raw = saved->modes;
        ::cfmakeraw(&raw);  // the speed is kept
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        armCrashModes(saved->fd, saved->modes);
        if (retryOnInterrupt([&] { return systemCalls().tcsetattr(saved->fd, TCSANOW, &raw); }) !=
            0) {
            disarmCrashModes(saved->fd);
            saved->fd = -1;
        }
    }
}

void DescriptorLine::configure(std::int32_t speed) {
    if (kind_ != Kind::device || savedInput_.fd < 0 || hungUp_) return;
    const std::optional<int> lines = modemLines(inputFd_);
    watchesCarrier_ = lines && (*lines & TIOCM_CD) != 0;
    termios modes{};
    if (systemCalls().tcgetattr(inputFd_, &modes) != 0) return;
    makeSerialModes(modes, serialRateFor(speed), watchesCarrier_);
    retryOnInterrupt([&] { return systemCalls().tcsetattr(inputFd_, TCSANOW, &modes); });
    raiseDtrAndRts(inputFd_);
}

void DescriptorLine::restoreModes() {
    // Output still queued in the kernel has been processed already; a line that
    // has hung up refuses quietly. A device keeps DTR raised after the door
    // closes it, whatever its modes were, so that the modem holds the call.
    for (SavedModes* saved : {&savedOutput_, &savedInput_}) {
        if (saved->fd < 0) continue;
        termios modes = saved->modes;
        if (kind_ == Kind::device) modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        retryOnInterrupt([&] { return systemCalls().tcsetattr(saved->fd, TCSANOW, &modes); });
        disarmCrashModes(saved->fd);
        saved->fd = -1;
    }
}

DescriptorLine::~DescriptorLine() {
    const bool device = kind_ == Kind::device && savedInput_.fd >= 0;
    restoreModes();
    if (device) lowerRts(inputFd_);
    if (!owned_) return;
    closeOnce(inputFd_);
    if (outputFd_ != inputFd_) closeOnce(outputFd_);
}

void DescriptorLine::hangUp() {
    hungUp_ = true;
}

int DescriptorLine::pollDescriptor() const {
    return hungUp_ ? -1 : inputFd_;
}

int DescriptorLine::sendDescriptor() const {
    return hungUp_ ? -1 : outputFd_;
}

std::size_t DescriptorLine::receive(char* buffer, std::size_t max) {
    if (hungUp_ || max == 0) return 0;
    const short ready = pollNow(inputFd_, POLLIN);
    if ((ready & POLLIN) == 0) {
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
        return 0;
    }
    const ssize_t n = retryOnInterrupt([&] { return systemCalls().read(inputFd_, buffer, max); });
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) hangUp();
    return 0;
}

std::size_t DescriptorLine::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (!hungUp_ && sent < bytes.size()) {
        const short ready = pollNow(outputFd_, POLLOUT);
        if (ready & (POLLERR | POLLNVAL | POLLHUP)) {
            hangUp();
            break;
        }
        if ((ready & POLLOUT) == 0) break;
        const char* from = bytes.data() + sent;
        const std::size_t size = bytes.size() - sent;
        // A socket is written with send(): a peer that has gone is EPIPE, never
        // the signal, whatever the signal's disposition.
        const ssize_t n = retryOnInterrupt([&] {
            return socket_ ? systemCalls().send(outputFd_, from, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                           : systemCalls().write(outputFd_, from, size);
        });
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        hangUp();
    }
    return sent;
}

bool DescriptorLine::carrier() {
    if (hungUp_) return false;
    const short ready = pollNow(inputFd_, POLLIN | POLLRDHUP);
    // Bytes still to read come first: the end of file behind them is found by
    // receive when they are taken.
    if ((ready & POLLIN) == 0 && (ready & (POLLHUP | POLLERR | POLLNVAL))) hangUp();
    if (!hungUp_ && (ready & POLLRDHUP) != 0) {
        // A socket whose peer has closed: only the end of file is left when a
        // look at the next byte finds none.
        char next;
        if (systemCalls().recv(inputFd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) hangUp();
    }
    if (!hungUp_ && watchesCarrier_) {
        const std::optional<int> lines = modemLines(inputFd_);
        if (lines && (*lines & TIOCM_CD) == 0) hangUp();
    }
    return !hungUp_;
}

namespace {

// Adds O_NONBLOCK to the descriptor's flags. When they cannot be read they are
// left as they are: the line reads only what poll found and sends with
// MSG_DONTWAIT, so it never waits on a blocking socket either.
void makeNonBlocking(int fd) {
    const int flags = systemCalls().fcntlInt(fd, F_GETFL, 0);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0)
        systemCalls().fcntlInt(fd, F_SETFL, flags | O_NONBLOCK);
}

// How long start-up waits for a listener to take the connection.
constexpr int kConnectTimeoutMs = 10'000;

// Connects the non-blocking socket `fd`, waiting at most kConnectTimeoutMs; 0, or
// the error (ETIMEDOUT when the time ran out). An interrupted connect goes on in
// the background, as one in progress does: trying it again would only be told
// that it is under way or already made.
int connectWithin(int fd, const sockaddr* address, socklen_t size) {
    SystemCalls& calls = systemCalls();
    if (calls.connect(fd, address, size) == 0) return 0;
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    pollfd p{fd, POLLOUT, 0};
    const int ready = retryOnInterrupt([&] { return calls.poll(&p, 1, kConnectTimeoutMs); });
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int error = 0;
    socklen_t length = sizeof error;
    if (calls.getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

Status connectTcp(std::string_view where, std::string_view address, std::unique_ptr<Line>& line) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == address.size() || colon == 0) {
        return Status::failure("'" + std::string(where) + "' names no HOST:PORT");
    }
    std::string host(address.substr(0, colon));
    const std::string port(address.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        return Status::failure("cannot find " + std::string(where) + ": " + ::gai_strerror(rc));
    }
    int lastError = 0;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = systemCalls().socket(
            a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        lastError = connectWithin(fd, a->ai_addr, a->ai_addrlen);
        if (lastError == 0) {
            ::freeaddrinfo(found);
            line = std::make_unique<DescriptorLine>(fd, fd, true);
            return {};
        }
        closeOnce(fd);
    }
    ::freeaddrinfo(found);
    return Status::failure("cannot connect to " + std::string(where) + ": " +
                           std::strerror(lastError));
}

Status connectUnix(std::string_view where, std::string_view path, std::unique_ptr<Line>& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return Status::failure("'" + std::string(where) + "' names no usable socket path");
    }
    path.copy(address.sun_path, path.size());
    const int fd = systemCalls().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Status::failure(std::string("no socket: ") + std::strerror(errno));
    if (const int error =
            connectWithin(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        error != 0) {
        closeOnce(fd);
        return Status::failure("cannot connect to " + std::string(where) + ": " +
                               std::strerror(error));
    }
    line = std::make_unique<DescriptorLine>(fd, fd, true);
    return {};
}

Status inheritedLine(std::string_view digits, std::unique_ptr<Line>& line) {
    const std::string text(digits);
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || fd < 0 || fd > 1 << 20 ||
        systemCalls().fcntlInt(static_cast<int>(fd), F_GETFD, 0) < 0) {
        return Status::failure("no open descriptor " + text + " for the caller's line");
    }
    const int n = static_cast<int>(fd);
    // The door writes the caller's screen to this descriptor: a file or a
    // device such as /dev/null left there by mistake would take it in silently.
    struct stat info {};
    if (systemCalls().fstat(n, &info) != 0 ||
        !(S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode) || isTerminal(n))) {
        return Status::failure("descriptor " + text + " is not a socket, pipe or terminal");
    }
    systemCalls().fcntlInt(n, F_SETFD, FD_CLOEXEC);
    if (S_ISSOCK(info.st_mode)) makeNonBlocking(n);
    line = std::make_unique<DescriptorLine>(n, n, true);
    return {};
}

}  // namespace

Status openDescriptorLine(std::string_view where, std::unique_ptr<Line>& line) {
    line.reset();
    if (where == "stdio") {
        line = std::make_unique<DescriptorLine>(0, 1, false);
        return {};
    }
    if (where.starts_with("fd:")) return inheritedLine(where.substr(3), line);
    if (where.starts_with("tcp:")) return connectTcp(where, where.substr(4), line);
    if (where.starts_with("unix:")) return connectUnix(where, where.substr(5), line);
    const std::size_t colon = where.find(':');
    if (where.empty() || (colon != std::string_view::npos &&
                          where.substr(0, colon).find('/') == std::string_view::npos)) {
        // A word before a colon is a kind of line we do not know (a misspelt
        // "tcp:", say), not a file to open; device paths that hold colons
        // (/dev/serial/by-path/...) have a slash before the first one.
        return Status::failure("'" + std::string(where) +
                               "' is not stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device");
    }
    const std::string path(where);
    // Only a terminal device is a line: a file named by mistake would be read
    // as keys and overwritten with the caller's screen.
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
        return Status::failure(path + " is not a terminal device");
    }
    const int fd = retryOnInterrupt([&] {
        return systemCalls().open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    });
    if (fd < 0) return Status::failure("cannot open " + path + ": " + std::strerror(errno));
    if (!isTerminal(fd)) {
        closeOnce(fd);
        return Status::failure(path + " is not a terminal device");
    }
    line = std::make_unique<DescriptorLine>(fd, fd, true, DescriptorLine::Kind::device);
    return {};
}

}  // namespace zentar::platform
