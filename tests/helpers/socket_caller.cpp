/*
 * Plays a caller over a Unix socket pair: the test reads and writes ends_[0], and what arrives is
 * shown on an emulator screen. While it waits for text it also pumps the session, so a program
 * busy drawing its console is not held up. The last function ends a call with Escape, from either
 * side, and checks for a clean exit.
 */
#include "helpers/socket_caller.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zentar::helpers {

SocketCaller::SocketCaller() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) {
        throw std::runtime_error("SocketCaller: socketpair");
    }
}

SocketCaller::~SocketCaller() {
    for (const int fd : ends_) {
        if (fd >= 0) ::close(fd);
    }
}

// While this copy is open, ends_[0] sees no end of file when the program closes its own; the -1
// keeps the destructor from closing the number again.
void SocketCaller::handedOver() {
    ::close(ends_[1]);
    ends_[1] = -1;
}

bool SocketCaller::waitForText(std::string_view text, PtySession& session, int timeoutMs) {
    constexpr int kStepMs = 20;
    for (int waited = 0; waited <= timeoutMs; waited += kStepMs) {
        if (screen_.findRow(text) != 0) return true;
        pollfd p{ends_[0], POLLIN, 0};
        if (::poll(&p, 1, kStepMs) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
            if (n <= 0) return screen_.findRow(text) != 0;
            screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        session.pump(0);
    }
    return false;
}

void SocketCaller::send(std::string_view bytes) const {
    // The bytes must go out in one write; a short or failed one is recorded as a test failure and
    // not retried.
    EXPECT_EQ(::write(ends_[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void expectEscapeEndsTheCall(PtySession& session, bool fromLine) {
    if (fromLine) {
        session.sendToLine("\x1b");
    } else {
        session.sendKeys("\x1b");
    }
    const auto status = session.waitForExit(10'000);
    // ASSERT_TRUE returns from the function on a time-out, so `status` is read below only when it
    // holds a value.
    ASSERT_TRUE(status) << session.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
}

}  // namespace zentar::helpers
