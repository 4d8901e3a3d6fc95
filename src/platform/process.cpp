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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

// The child's exit code when the program could not be run.
constexpr int kNotRun = 127;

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
    retryOnInterrupt([&] { return ::tcsetpgrp(terminalFd, group); });
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool ranItsProgram(int status) {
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

}  // namespace

std::string commandProcessor() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

ChildProcess::~ChildProcess() {
    if (started() && !status_) {
        kill();
        int status = 0;
        retryOnInterrupt([&] { return ::waitpid(pid_, &status, 0); });
    }
    if (exitFd_ >= 0) ::close(exitFd_);
}

void ChildProcess::adopt(pid_t pid, bool ownGroup) {
    pid_ = pid;
    ownGroup_ = ownGroup;
    exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool ChildProcess::ended() {
    if (!started() || status_) return true;
    for (;;) {
        int status = 0;
        const pid_t got =
            retryOnInterrupt([&] { return ::waitpid(pid_, &status, WNOHANG | WUNTRACED); });
        if (got == 0) return false;
        if (got > 0 && WIFSTOPPED(status)) {
            stopped();
            continue;
        }
        status_ = got > 0 ? status : -1;
        onEnded();
        return true;
    }
}

bool ChildProcess::ranProgram() const {
    return status_ && ranItsProgram(*status_);
}

void ChildProcess::signal(int number) {
    if (!started() || status_) return;
    ::kill(ownGroup_ ? -pid_ : pid_, number);
}

void ChildProcess::hangUp() {
    signal(SIGHUP);
    signal(SIGCONT);
}

void ChildProcess::kill() {
    signal(SIGKILL);
}

TerminalJob::TerminalJob(const std::string& program, int terminalFd) : terminalFd_(terminalFd) {
    jobControl_ = ::tcgetpgrp(terminalFd) == ::getpgrp();
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
        if (jobControl_) {
            ::setpgid(0, 0);
            setForeground(terminalFd, ::getpid());
        }
        execOn(program, terminalFd);
    }
    if (jobControl_) {
        // Both sides set the group, so neither waits for the other.
        ::setpgid(pid, pid);
        setForeground(terminalFd, pid);
    }
    adopt(pid, jobControl_);
}

TerminalJob::~TerminalJob() {
    if (!ended()) {
        kill();
        while (!ended()) {
            pollfd p{exitDescriptor(), POLLIN, 0};
            ::poll(&p, exitDescriptor() >= 0 ? 1 : 0, 10);
        }
    }
}

void TerminalJob::onEnded() {
    if (jobControl_) setForeground(terminalFd_, ::getpgrp());
}

void TerminalJob::stopped() {
    if (jobControl_) {
        setForeground(terminalFd_, pid());
        ::kill(-pid(), SIGCONT);
    } else {
        ::kill(pid(), SIGCONT);
    }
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
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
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
    adopt(pid, true);  // the session's leader leads its process group too
}

PseudoTerminalChild::~PseudoTerminalChild() {
    hangUp();
}

void PseudoTerminalChild::hangUp() {
    if (master_ >= 0) ::close(master_);  // the session's terminal hangs up: SIGHUP
    master_ = -1;
    terminalOpen_ = false;
    ChildProcess::hangUp();
}

std::array<WaitWatch, kMoreWatches> PseudoTerminalChild::watches(int peerFd) const {
    std::array<WaitWatch, kMoreWatches> more{};
    if (master_ >= 0 && terminalOpen_) {
        more[0] = {master_, toPeer_.empty(), !toChild_.empty()};
    }
    more[1] = {peerFd, toChild_.empty(), !toPeer_.empty()};
    if (endedAtMs_ < 0) more[2] = {exitDescriptor(), true, false};
    return more;
}

int PseudoTerminalChild::waitLimitMs(std::int64_t nowMs) const {
    if (endedAtMs_ < 0) return exitDescriptor() >= 0 ? -1 : kLastOutputMs;
    return static_cast<int>(std::max<std::int64_t>(0, endedAtMs_ + kLastOutputMs - nowMs));
}

PseudoTerminalChild::Relay PseudoTerminalChild::relay(
    int peerFd, const std::array<WatchReady, kMoreWatches>& ready, std::int64_t nowMs) {
    if (!started()) return Relay::childEnded;
    char buffer[4096];
    const WatchReady& terminal = ready[0];
    const WatchReady& peer = ready[1];
    if (terminalOpen_ && toPeer_.empty() && (terminal.readable || terminal.hangUp)) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            toPeer_.assign(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminalOpen_ = false;  // no slave left: the child's session is gone
        }
    }
    if (!toPeer_.empty()) {
        const ssize_t n = writeSome(peerFd, toPeer_.data(), toPeer_.size());
        if (n > 0) {
            toPeer_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return Relay::peerGone;
        }
    }
    if (toChild_.empty() && (peer.readable || peer.hangUp)) {
        const ssize_t n = ::read(peerFd, buffer, sizeof buffer);
        if (n > 0) {
            toChild_.assign(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return Relay::peerGone;
        }
    }
    if (!toChild_.empty() && terminalOpen_) {
        const ssize_t n = ::write(master_, toChild_.data(), toChild_.size());
        if (n > 0) toChild_.erase(0, static_cast<std::size_t>(n));
    }
    if (endedAtMs_ < 0 && (ready[2].readable || (exitDescriptor() < 0 && !terminalOpen_))) {
        if (ended()) endedAtMs_ = nowMs;
    }
    if (endedAtMs_ >= 0) {
        // Pass on what the child wrote last before it ended: the terminal hands
        // it over a moment later, then reads as ended (no slave left).
        const bool drained = !terminalOpen_ && toPeer_.empty();
        if (drained || nowMs >= endedAtMs_ + kLastOutputMs) return Relay::childEnded;
    }
    return Relay::running;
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
