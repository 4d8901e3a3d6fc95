#include "platform/console_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/ending_signals.hpp"
#include "platform/system_calls.hpp"
#include "platform/timed_write.hpp"

namespace zentar::platform {

namespace {

// What a crash handler needs to give the terminal back, prepared while raw
// mode is entered so that the handler only reads it.
struct CrashRestore {
    volatile std::sig_atomic_t armed = 0;
    int inputFd = -1;
    int outputFd = -1;
    termios saved{};
    // Written before kTerminalRestoreBytes (static storage; empty: none).
    const char* leaveBytes = nullptr;
    std::size_t leaveSize = 0;
    const ConsoleTerminal* owner = nullptr;
    bool handlersInstalled = false;
    bool atExitRegistered = false;
    // The dispositions the handlers replaced, by signal number.
    bool replaced[NSIG]{};
    struct sigaction previous[NSIG] {};
};

CrashRestore crashRestore;

// Async-signal-safe: write() and tcsetattr() only, on prepared data.
void restoreFromRecord() {
    if (!crashRestore.armed) return;
    crashRestore.armed = 0;
    const int savedErrno = errno;
    const auto writeAll = [](const char* bytes, std::size_t left) {
        while (left > 0) {
            const ssize_t n =
                retryOnInterrupt([&] { return ::write(crashRestore.outputFd, bytes, left); });
            if (n <= 0) break;
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
    };
    if (crashRestore.leaveBytes != nullptr)
        writeAll(crashRestore.leaveBytes, crashRestore.leaveSize);
    writeAll(kTerminalRestoreBytes.data(), kTerminalRestoreBytes.size());
    ::tcsetattr(crashRestore.inputFd, TCSANOW, &crashRestore.saved);
    errno = savedErrno;
}

// Installed with SA_RESETHAND: the default action is back in place, and the
// raised signal is delivered with it as soon as the handler returns.
void onCrashSignal(int signal) {
    restoreFromRecord();
    ::raise(signal);
}

void onExit() {
    restoreFromRecord();
}

// A signal someone else has set to be ignored or caught keeps its disposition:
// only those that would end the process with the terminal raw get the handler.
void installCrashHandlers() {
    if (crashRestore.handlersInstalled) return;
    struct sigaction action {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    // The flag is bit 31: as the int the field holds, it is negative on purpose.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int signal = 1; signal < NSIG; ++signal) {
        crashRestore.replaced[signal] = false;
        if (!isEndingSignal(signal)) continue;
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;
        if (::sigaction(signal, &action, &crashRestore.previous[signal]) == 0)
            crashRestore.replaced[signal] = true;
    }
    crashRestore.handlersInstalled = true;
}

void removeCrashHandlers() {
    if (!crashRestore.handlersInstalled) return;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (crashRestore.replaced[signal])
            ::sigaction(signal, &crashRestore.previous[signal], nullptr);
        crashRestore.replaced[signal] = false;
    }
    crashRestore.handlersInstalled = false;
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd) {}

ConsoleTerminal::~ConsoleTerminal() {
    restore(kGiveBackWriteMs);
}

bool ConsoleTerminal::isTerminal() const {
    return ::isatty(inputFd_) == 1 && ::isatty(outputFd_) == 1;
}

std::optional<TerminalSize> ConsoleTerminal::size() const {
    if (auto s = terminalSize(outputFd_)) return s;
    return terminalSize(inputFd_);
}

bool ConsoleTerminal::enterRawMode() {
    if (raw_) return true;
    if (crashRestore.owner != nullptr && crashRestore.owner != this) return false;
    if (!isTerminal()) return false;
    termios saved{};
    if (::tcgetattr(inputFd_, &saved) != 0) return false;

    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    crashRestore.inputFd = inputFd_;
    crashRestore.outputFd = outputFd_;
    crashRestore.saved = saved;
    crashRestore.leaveBytes = nullptr;
    crashRestore.leaveSize = 0;
    crashRestore.owner = this;
    if (!crashRestore.atExitRegistered) {
        std::atexit(onExit);
        crashRestore.atExitRegistered = true;
    }
    installCrashHandlers();
    crashRestore.armed = 1;

    const int rc = retryOnInterrupt([&] { return ::tcsetattr(inputFd_, TCSANOW, &raw); });
    if (rc != 0) {
        crashRestore.armed = 0;
        crashRestore.owner = nullptr;
        removeCrashHandlers();
        return false;
    }
    raw_ = true;
    return true;
}

std::size_t ConsoleTerminal::readAvailable(char* buffer, std::size_t max) {
    if (hungUp_ || max == 0) return 0;
    pollfd p{inputFd_, POLLIN, 0};
    const int ready = retryOnInterrupt([&] { return systemCalls().poll(&p, 1, 0); });
    if (ready <= 0) return 0;
    if ((p.revents & POLLIN) == 0) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
        return 0;
    }
    const ssize_t n = retryOnInterrupt([&] { return ::read(inputFd_, buffer, max); });
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EAGAIN) return 0;
    hungUp_ = true;  // readable yet nothing to read: end of file, or EIO after a hang-up
    return 0;
}

bool ConsoleTerminal::write(std::string_view bytes, int timeoutMs) {
    // A terminal says it has room (POLLOUT) only while fewer than a few hundred
    // bytes wait in it, so a piece this small goes without blocking.
    static constexpr std::size_t kPieceBytes = 256;
    const int fd = outputFd_;
    return writeWithin(fd, bytes, timeoutMs, [fd](const char* data, std::size_t size) -> long {
        pollfd p{fd, POLLOUT, 0};
        const int ready = systemCalls().poll(&p, 1, 0);
        if (ready < 0) return -1;
        if (ready == 0) {
            errno = EAGAIN;
            return -1;
        }
        return ::write(fd, data, std::min(size, kPieceBytes));
    });
}

void ConsoleTerminal::writeOnRestore(std::string_view staticBytes) {
    if (!raw_) return;
    crashRestore.armed = 0;  // the handler never sees the pair half set
    crashRestore.leaveBytes = staticBytes.data();
    crashRestore.leaveSize = staticBytes.size();
    crashRestore.armed = 1;
}

void ConsoleTerminal::restore(int writeTimeoutMs) {
    if (!raw_) return;
    raw_ = false;
    std::string bytes;
    if (crashRestore.leaveBytes != nullptr)
        bytes.assign(crashRestore.leaveBytes, crashRestore.leaveSize);
    crashRestore.leaveBytes = nullptr;
    crashRestore.leaveSize = 0;
    bytes += kTerminalRestoreBytes;
    write(bytes, writeTimeoutMs);
    crashRestore.armed = 0;
    retryOnInterrupt([&] { return ::tcsetattr(inputFd_, TCSANOW, &crashRestore.saved); });
    removeCrashHandlers();
    crashRestore.owner = nullptr;
}

}  // namespace zentar::platform
