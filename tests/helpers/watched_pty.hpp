#pragma once
// A pseudo-terminal for the tests of the caller's line itself: `master` is the
// caller's side, `path` the slave the door opens (by path, or handed over as a
// descriptor), and `watch` a second open of the slave, for reading its modes
// while the door holds it and after it has let it go. It starts cooked, as a new
// one does (line editing, echo, CR to LF).

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace zentar::helpers {

struct WatchedPty {
    WatchedPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        path = ::ptsname(master);
        watch = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(watch, 0);
    }
    ~WatchedPty() {
        ::close(watch);
        ::close(master);
    }
    WatchedPty(const WatchedPty&) = delete;
    WatchedPty& operator=(const WatchedPty&) = delete;

    termios modes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(watch, &t), 0);
        return t;
    }
    // What reaches the caller's side within `ms` milliseconds, and then until 50
    // ms pass without more.
    std::string readMaster(int ms) const {
        std::string got;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
            ms = 50;
        }
        return got;
    }

    int master = -1;
    int watch = -1;
    std::string path;
};

}  // namespace zentar::helpers
