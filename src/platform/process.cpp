#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace zentar::platform {

namespace {

constexpr int kNotRun = 127;
// How long the output of a child that ended may take to come through.
constexpr int kLastOutputMs = 200;  // the child's exit code when the program could not be run

// In the child, before exec: the default disposition for every signal and an
// empty mask, so that a signal the door catches or ignores acts normally there.
void defaultSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: `fd` as standard input, output and error, every other descriptor
// closed, then the program. Never returns.
[[noreturn]] void execOn(const std::string& program, int fd) {
    defaultSignals();
    if (::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(kNotRun);
    ::close_range(3, UINT_MAX, 0);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(kNotRun);
}

// tcsetpgrp from a process that may be in a background group: SIGTTOU would
// stop it, so the signal is blocked around the call.
void setForeground(int terminalFd, pid_t group) {
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &previous);
    while (::tcsetpgrp(terminalFd, group) != 0 && errno == EINTR) {
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Waits for the job led by `pid` to end. The door has no job control to offer
// a stopped job (Ctrl-Z), so it is given the terminal again and continued.
int waitForForegroundJob(pid_t pid, int terminalFd) {
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (!WIFSTOPPED(status)) return status;
        setForeground(terminalFd, pid);
        ::kill(-pid, SIGCONT);
    }
}

bool ranProgram(int status) {
    return status >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == kNotRun);
}

// Writes what `fd` takes of `bytes`. A socket whose peer has gone fails the
// write with EPIPE instead of raising SIGPIPE, whatever the process does with
// that signal; anything else is written as usual.
ssize_t writeSome(int fd, const char* bytes, std::size_t size) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(fd, bytes, size);
}

// Writes all of `bytes` to `fd`, waiting for room; false when it is gone.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = writeSome(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10'000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

std::string commandProcessor() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

bool runOnTerminal(const std::string& program, int terminalFd) {
    const bool jobControl = ::tcgetpgrp(terminalFd) == ::getpgrp();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (jobControl) {
            ::setpgid(0, 0);
            setForeground(terminalFd, ::getpid());
        }
        execOn(program, terminalFd);
    }
    if (jobControl) {
        // Both sides set the group, so neither waits for the other.
        ::setpgid(pid, pid);
        setForeground(terminalFd, pid);
    }
    const int status = jobControl ? waitForForegroundJob(pid, terminalFd) : waitForChild(pid);
    if (jobControl) setForeground(terminalFd, ::getpgrp());
    return ranProgram(status);
}

PseudoTerminalChild::PseudoTerminalChild(const std::string& program, TerminalSize size) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(size.columns);
    ws.ws_row = static_cast<unsigned short>(size.rows);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        master_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        execOn(program, slave);
    }
    ::close(slave);
    if (pid < 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    pid_ = pid;
    exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

PseudoTerminalChild::~PseudoTerminalChild() {
    hangUpAndReap();
}

void PseudoTerminalChild::hangUpAndReap() {
    if (master_ >= 0) ::close(master_);  // the session's terminal hangs up: SIGHUP
    master_ = -1;
    if (pid_ > 0) waitForChild(pid_);
    pid_ = -1;
    if (exitFd_ >= 0) ::close(exitFd_);
    exitFd_ = -1;
}

bool PseudoTerminalChild::relayUntilExit(int peerFd) {
    if (!started()) return true;
    bool peerThere = true;
    bool terminalOpen = true;
    char buffer[4096];
    for (;;) {
        pollfd fds[3] = {{master_, static_cast<short>(terminalOpen ? POLLIN : 0), 0},
                         {peerFd, POLLIN, 0},
                         {exitFd_, POLLIN, 0}};
        // Without a pidfd the child's end shows as the terminal's hang-up.
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                if (!writeAll(peerFd, buffer, static_cast<std::size_t>(n))) {
                    peerThere = false;
                    break;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                terminalOpen = false;  // no slave left: the child's session is gone
                if (exitFd_ < 0) break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(peerFd, buffer, sizeof buffer);
            if (n > 0) {
                writeAll(master_, buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                peerThere = false;
                break;
            }
        }
        if (fds[2].revents & POLLIN) {
            // Pass on what the child wrote last before it ended: the terminal
            // hands it over a moment later, then reads as ended (no slave left).
            while (terminalOpen) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, kLastOutputMs) <= 0) break;
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n <= 0) break;
                if (!writeAll(peerFd, buffer, static_cast<std::size_t>(n))) break;
            }
            break;
        }
    }
    hangUpAndReap();
    return peerThere;
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

bool changeDirectory(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace zentar::platform
