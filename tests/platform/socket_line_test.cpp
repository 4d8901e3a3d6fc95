// The caller on a socket: connected to a listener (TCP on loopback, a Unix
// socket) or inherited as a descriptor; the forms --line does not know; and
// every way a socket caller leaves (end of file, a reset, a broken pipe) as a
// hang-up, never as the signal that would kill the door.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "helpers/line_reads.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/descriptor_line.hpp"

namespace zentar::platform {
namespace {

using helpers::Listener;

std::unique_ptr<Line> open(const std::string& where) {
    std::unique_ptr<Line> line;
    const Status opened = openDescriptorLine(where, line);
    EXPECT_TRUE(opened.ok()) << where << ": " << opened.message();
    return line;
}

using helpers::receiveWithin;

std::string readPeer(int fd, std::size_t expected) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (got.size() < expected && ::poll(&p, 1, 1000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(SocketLine, TheDoorConnectsToATcpOrUnixListenerAndTalksBothWays) {
    helpers::TempDir dir;
    for (const bool tcp : {true, false}) {
        Listener listener =
            tcp ? Listener::tcp() : Listener::unixSocket((dir.path() / "bbs.sock").string());
        SCOPED_TRACE(listener.where());
        const std::unique_ptr<Line> line = open(listener.where());
        ASSERT_NE(line, nullptr);
        const int peer = listener.accept();
        ASSERT_GE(peer, 0);
        EXPECT_TRUE(line->carrier());
        ASSERT_EQ(::write(peer, "hi", 2), 2);
        EXPECT_EQ(receiveWithin(*line, 2), "hi");
        EXPECT_EQ(line->send("menu"), 4u);
        EXPECT_EQ(readPeer(peer, 4), "menu");
        ::close(peer);
    }
}

TEST(SocketLine, EveryBadLineIsALineSayingWhatAndWhere) {
    const auto [bound, refused] = helpers::refusingPort();
    helpers::TempDir dir;
    const std::string noSocket = "unix:" + (dir.path() / "none.sock").string();
    const std::string noDevice = (dir.path() / "ttyS9").string();

    struct Case {
        std::string where;
        std::string problem;  // the line must hold this
    };
    const Case cases[] = {
        {refused, "cannot connect to " + refused + ": Connection refused"},
        {noSocket, "cannot connect to " + noSocket + ": No such file or directory"},
        {noDevice, "cannot open " + noDevice + ": No such file or directory"},
        {"tcp:127.0.0.1", "'tcp:127.0.0.1' names no HOST:PORT"},
        {"tcp:127.0.0.1:", "names no HOST:PORT"},
        {"tcp::23", "names no HOST:PORT"},
        {"tcp:no-such-host.invalid:23", "cannot find tcp:no-such-host.invalid:23"},
        {"unix:", "'unix:' names no usable socket path"},
        {"unix:" + std::string(200, 'x'), "names no usable socket path"},
        {"serial:/dev/ttyS0", "'serial:/dev/ttyS0' is not stdio, fd:N, tcp:HOST:PORT"},
        {"", "is not stdio"},
        {"fd:", "no open descriptor  for the caller's line"},
        {"fd:x", "no open descriptor x"},
        {"fd:3x", "no open descriptor 3x"},
        {"fd:-1", "no open descriptor -1"},
        {"fd:999999", "no open descriptor 999999"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Line> line;
        const Status opened = openDescriptorLine(c.where, line);
        EXPECT_FALSE(opened.ok()) << c.where;
        EXPECT_EQ(line, nullptr) << c.where;
        EXPECT_NE(opened.message().find(c.problem), std::string::npos)
            << c.where << ": " << opened.message();
    }
    ::close(bound);
}

// As /dev/serial/by-path names a USB adapter: a link, with colons in its name,
// to the terminal device (here a pseudo-terminal).
TEST(SocketLine, ADevicePathWithColonsIsStillADevice) {
    helpers::TempDir dir;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string path = (dir.path() / "pci-0000:00:14.0-usb-0:1:1.0-port0").string();
    ASSERT_EQ(::symlink(::ptsname(master), path.c_str()), 0);
    const std::unique_ptr<Line> line = open(path);
    EXPECT_NE(line, nullptr) << "opened as a device, not refused as an unknown form";
    ::close(master);
}

// A path that names no terminal is refused before anything is read from it or
// written to it.
TEST(SocketLine, APathThatIsNotATerminalIsRefused) {
    helpers::TempDir dir;
    dir.write("notes.txt", "not a modem");
    struct Case {
        std::string path;
        std::string problem;
    };
    const std::string file = (dir.path() / "notes.txt").string();
    const Case cases[] = {
        {file, file + " is not a terminal device"},
        {dir.path().string(), dir.path().string() + " is not a terminal device"},
        {"/dev/null", "/dev/null is not a terminal device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Line> line;
        const Status opened = openDescriptorLine(c.path, line);
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(opened.message(), c.problem);
    }
    EXPECT_EQ(dir.read("notes.txt"), "not a modem");
}

// The ways a socket caller leaves, each a hang-up: the line is never polled
// again and nothing is sent after it. SIGPIPE is at its default action here, so
// a write that raised it would end the test program.
TEST(SocketLine, EndOfFileAResetOrABrokenPipeIsAHangUpAndNeverASignal) {
    struct sigaction dflt {
    }, previous{};
    dflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dflt, &previous);
    enum class Leave { close, reset, shutdownWrite };
    for (const Leave leave : {Leave::close, Leave::reset, Leave::shutdownWrite}) {
        SCOPED_TRACE(static_cast<int>(leave));
        Listener listener = Listener::tcp();
        const std::unique_ptr<Line> line = open(listener.where());
        const int peer = listener.accept();
        ASSERT_GE(peer, 0);
        ASSERT_EQ(::write(peer, "bye", 3), 3);
        if (leave == Leave::reset) {
            linger hard{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        if (leave == Leave::shutdownWrite) {
            ::shutdown(peer, SHUT_WR);
        } else {
            ::close(peer);
        }
        if (leave != Leave::reset) {
            EXPECT_TRUE(line->carrier()) << "the bytes sent before come first";
            EXPECT_EQ(receiveWithin(*line, 3), "bye");
        }
        // Whatever is left: the end of file, the reset.
        pollfd p{line->pollDescriptor(), POLLIN, 0};
        for (int i = 0; i < 10 && line->carrier(); ++i) {
            char buffer[16];
            ::poll(&p, 1, 100);
            line->receive(buffer, sizeof buffer);
            line->send(std::string(70000, 'x'));  // into a closed socket: EPIPE
        }
        EXPECT_FALSE(line->carrier());
        EXPECT_EQ(line->pollDescriptor(), -1);
        EXPECT_EQ(line->sendDescriptor(), -1);
        EXPECT_EQ(line->send("more"), 0u);
        if (leave == Leave::shutdownWrite) ::close(peer);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(SocketLine, ASocketClosedBeforeTheCallHasNoCarrierFromTheStart) {
    auto [door, caller] = helpers::socketPair();
    ::close(caller);
    const std::unique_ptr<Line> line = open("fd:" + std::to_string(door));
    EXPECT_FALSE(line->carrier());
}

TEST(SocketLine, AnInheritedSocketIsMadeNonBlockingAndCloseOnExec) {
    auto [door, caller] = helpers::socketPair();
    ::fcntl(door, F_SETFD, 0);
    const std::unique_ptr<Line> line = open("fd:" + std::to_string(door));
    EXPECT_NE(::fcntl(door, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(door, F_GETFL) & O_NONBLOCK, 0);
    char buffer[4];
    EXPECT_EQ(line->receive(buffer, sizeof buffer), 0u) << "nothing there: no wait";
    EXPECT_TRUE(line->carrier());
    ::close(caller);
}

}  // namespace
}  // namespace zentar::platform
