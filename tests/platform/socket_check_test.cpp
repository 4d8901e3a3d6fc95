// Telling a socket from the other descriptors a BBS may hand over.

#include "platform/socket_check.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zentar::platform {
namespace {

// Makes one descriptor of each kind and asks about them all through a table. Both stream and
// datagram sockets must count, so the answer cannot rest on the socket type.
TEST(SocketCheck, OnlyAnOpenSocketCounts) {
    int stream[2];
    int datagram[2];
    int pipeEnds[2];
    int ptyMaster = -1;
    int ptySlave = -1;
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr), 0);
    const int file = ::open("/dev/null", O_RDONLY);
    // Duplicating and closing yields a number that was valid a moment ago. The test opens nothing
    // more before the check, so the number is not given out again.
    const int closed = ::dup(file);
    ::close(closed);
    const struct {
        const char* what;
        int fd;
        bool socket;
    } cases[] = {
        {"a stream socket", stream[0], true}, {"a datagram socket", datagram[1], true},
        {"a pipe", pipeEnds[0], false},       {"a pseudo-terminal", ptySlave, false},
        {"/dev/null", file, false},           {"a closed number", closed, false},
        {"no handle (-1)", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSocketDescriptor(c.fd), c.socket) << c.what;
    }
    // `closed` is left out because it was closed above, and closing it twice could hit a
    // descriptor that had since taken its number.
    for (int fd : {stream[0], stream[1], datagram[0], datagram[1], pipeEnds[0], pipeEnds[1],
                   ptyMaster, ptySlave, file})
        ::close(fd);
}

}  // namespace
}  // namespace zentar::platform
