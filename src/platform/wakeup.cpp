/*
 * Turns signals into flags and a byte in a pipe, so that a poll on the read end wakes. The handler
 * and the installed object share one file-level state, since a handler receives no object. The
 * constructor claims that state and the destructor gives it up; an object that failed to claim it
 * answers as if nothing had arrived.
 */
#include "platform/wakeup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zentar::platform {

namespace {

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kHandled[] = {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGCHLD, SIGPIPE};
constexpr int kHandledCount = sizeof kHandled / sizeof kHandled[0];

// The handler's record; the pipe's write end is the only thing it writes to.
struct WakeupState {
    volatile std::sig_atomic_t stopSignal = 0;
    volatile std::sig_atomic_t resized = 0;
    int readFd = -1;
    int writeFd = -1;
    bool active = false;
    struct sigaction previous[kHandledCount] {};
};

WakeupState state;

void onSignal(int signal) {
    // The write below may change errno under the code that was interrupted.
    const int savedErrno = errno;
    if (signal == SIGWINCH) {
        state.resized = 1;
    } else if (signal == SIGCHLD) {
        // Only the wake-up: the wait looks at its child (a job stopped by Ctrl-Z).
    } else if (state.stopSignal == 0) {
        // A later stop signal does not replace the first: SIGHUP then SIGTERM leaves SIGHUP.
        state.stopSignal = signal;
    }
    const char byte = 1;
    // A full pipe is already readable: the lost byte changes nothing.
    [[maybe_unused]] const ssize_t n = ::write(state.writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalWakeup::SignalWakeup() {
    if (state.active) return;
    int fds[2];
    // Non-blocking, so neither the handler's write to a full pipe nor the last read in drain() can
    // hang. The pipe exists before any handler that writes to it.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    state.readFd = fds[0];
    state.writeFd = fds[1];
    state.stopSignal = 0;
    state.resized = 0;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals)
        sigaddset(&action.sa_mask, s);
    sigaddset(&action.sa_mask, SIGWINCH);
    sigaddset(&action.sa_mask, SIGCHLD);
    // SA_RESTART resumes many interrupted calls, but poll() still fails with EINTR, and a retried
    // poll() finds the pipe readable.
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < kHandledCount; ++i) {
        ::sigaction(kHandled[i], kHandled[i] == SIGPIPE ? &ignore : &action, &state.previous[i]);
    }
    state.active = true;
    installed_ = true;
}

SignalWakeup::~SignalWakeup() {
    if (!installed_) return;
    // Dispositions go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (int i = 0; i < kHandledCount; ++i)
        ::sigaction(kHandled[i], &state.previous[i], nullptr);
    ::close(state.readFd);
    ::close(state.writeFd);
    state.readFd = state.writeFd = -1;
    state.stopSignal = 0;
    state.resized = 0;
    state.active = false;
}

int SignalWakeup::descriptor() const {
    return installed_ ? state.readFd : -1;
}

int SignalWakeup::stopSignal() const {
    return installed_ ? state.stopSignal : 0;
}

bool SignalWakeup::takeResized() {
    if (!installed_ || !state.resized) return false;
    state.resized = 0;
    return true;
}

void SignalWakeup::drain() {
    if (!installed_) return;
    char buf[64];
    // Ends when the empty pipe makes read() return -1.
    while (::read(state.readFd, buf, sizeof buf) > 0) {
    }
}

void SignalWakeup::reset() {
    if (!installed_) return;
    state.stopSignal = 0;
    state.resized = 0;
    drain();
}

}  // namespace zentar::platform
