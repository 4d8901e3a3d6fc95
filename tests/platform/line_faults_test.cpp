// The caller's line when the kernel's calls fail under it: an interrupted or
// failed poll, read or send; an interrupted close; a connect interrupted or never
// answered; descriptor flags that cannot be read. Each is brought about through
// the SystemCalls seam, since none can be made to happen on demand otherwise.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "helpers/line_reads.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {
namespace {

using helpers::receiveWithin;

// The next `times` calls of one kind fail with `error`.
struct Fault {
    int error = 0;
    int times = 0;
    // True (errno set) when this call is to fail.
    bool take() {
        if (times == 0) return false;
        --times;
        errno = error;
        return true;
    }
};

// The kernel's calls, with faults armed one kind at a time. A failed close still
// closes, as Linux does; a connect's fault may be made after the real connect
// (interrupted once under way) or in its place (a listener that never answers).
class FaultyLine final : public SystemCalls {
  public:
    Fault polls;
    Fault reads;
    Fault sends;
    Fault closes;
    Fault connects;
    bool connectFirst = false;  // make the real connect before failing it
    Fault flagReads;            // fcntl F_GETFL
    // Polls with a timeout (the start-up's wait for a listener) that find the time run out.
    Fault connectWaits;

    std::vector<int> closed;
    std::vector<int> flagsSet;  // every F_SETFL argument
    std::vector<int> pollTimeouts;

    int poll(pollfd* descriptors, nfds_t count, int timeoutMs) override {
        pollTimeouts.push_back(timeoutMs);
        if (timeoutMs > 0 && connectWaits.times > 0) {
            --connectWaits.times;
            return 0;
        }
        if (polls.take()) return -1;
        return SystemCalls::poll(descriptors, count, timeoutMs);
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        return reads.take() ? -1 : SystemCalls::read(fd, buffer, size);
    }
    ssize_t send(int fd, const void* buffer, size_t size, int flags) override {
        return sends.take() ? -1 : SystemCalls::send(fd, buffer, size, flags);
    }
    int close(int fd) override {
        closed.push_back(fd);
        const int rc = SystemCalls::close(fd);
        return closes.take() ? -1 : rc;
    }
    int connect(int fd, const sockaddr* address, socklen_t size) override {
        if (connects.times > 0 && connectFirst) SystemCalls::connect(fd, address, size);
        if (connects.take()) return -1;
        return SystemCalls::connect(fd, address, size);
    }
    int fcntlInt(int fd, int command, int argument) override {
        if (command == F_GETFL && flagReads.take()) return -1;
        if (command == F_SETFL) flagsSet.push_back(argument);
        return SystemCalls::fcntlInt(fd, command, argument);
    }
};

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) >= 0;
}

// A call that is interrupted is made again; one that fails for a while (short of
// memory, no room or nothing there after all) leaves the line up, and what the
// caller sent or the door sends is neither lost nor doubled.
TEST(LineFaults, AFailedPollReadOrSendNeitherHangsUpNorLosesBytes) {
    enum class Side { receive, send };
    struct Case {
        const char* what;
        Fault FaultyLine::*call;
        int error;
        Side side;
        bool servedAtOnce;  // the first try already moves the bytes
    };
    const Case cases[] = {
        {"poll interrupted before a read", &FaultyLine::polls, EINTR, Side::receive, true},
        {"poll short of memory before a read", &FaultyLine::polls, ENOMEM, Side::receive, false},
        {"read interrupted", &FaultyLine::reads, EINTR, Side::receive, true},
        {"read finds nothing after all", &FaultyLine::reads, EAGAIN, Side::receive, false},
        {"poll interrupted before a send", &FaultyLine::polls, EINTR, Side::send, true},
        {"poll short of memory before a send", &FaultyLine::polls, ENOMEM, Side::send, false},
        {"send interrupted", &FaultyLine::sends, EINTR, Side::send, true},
        {"send finds no room after all", &FaultyLine::sends, EAGAIN, Side::send, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [door, caller] = helpers::socketPair();
        std::unique_ptr<Line> line;
        const Status opened = openDescriptorLine("fd:" + std::to_string(door), line);
        ASSERT_TRUE(opened.ok()) << opened.message();
        FaultyLine calls;
        ScopedSystemCalls seam(calls);
        if (c.side == Side::receive) {
            ASSERT_EQ(::write(caller, "hi", 2), 2);
            (calls.*c.call) = Fault{c.error, 1};
            char buffer[8];
            const std::size_t first = line->receive(buffer, sizeof buffer);
            EXPECT_EQ((calls.*c.call).times, 0) << "the fault was reached";
            const std::string got = std::string(buffer, first) + receiveWithin(*line, 2 - first);
            EXPECT_EQ(first, c.servedAtOnce ? 2u : 0u);
            EXPECT_EQ(got, "hi");
        } else {
            (calls.*c.call) = Fault{c.error, 1};
            const std::size_t first = line->send("ok");
            EXPECT_EQ((calls.*c.call).times, 0) << "the fault was reached";
            EXPECT_EQ(first, c.servedAtOnce ? 2u : 0u);
            if (first == 0) {
                EXPECT_EQ(line->send("ok"), 2u);
            }
            char buffer[8];
            EXPECT_EQ(::recv(caller, buffer, sizeof buffer, MSG_DONTWAIT), 2) << "sent once";
        }
        EXPECT_TRUE(line->carrier());
        EXPECT_GE(line->pollDescriptor(), 0) << "not taken for a hang-up";
        ::close(caller);
    }
}

// Linux frees a descriptor even when its close is interrupted, so a close tried
// again could take a descriptor opened meanwhile by another part of the program.
TEST(LineFaults, AnOwnedLineClosesEachDescriptorOnceEvenWhenCloseIsInterrupted) {
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned" : "borrowed");
        int in[2];
        int out[2];
        ASSERT_EQ(::pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
        FaultyLine calls;
        {
            ScopedSystemCalls seam(calls);
            DescriptorLine line(in[0], out[1], owned);
            calls.closes = Fault{EINTR, 2};
        }
        const std::vector<int> expected =
            owned ? std::vector<int>{in[0], out[1]} : std::vector<int>{};
        EXPECT_EQ(calls.closed, expected);
        EXPECT_EQ(isOpen(in[0]), !owned);
        EXPECT_EQ(isOpen(out[1]), !owned);
        for (const int fd : {in[1], out[0]})
            ::close(fd);
        if (!owned) {
            ::close(in[0]);
            ::close(out[1]);
        }
    }
}

// A connect interrupted by a signal goes on in the kernel: the line waits for it
// like one in progress. Trying it again would be told it is already made.
TEST(LineFaults, AnInterruptedConnectStillConnects) {
    helpers::TempDir dir;
    helpers::Listener listeners[] = {helpers::Listener::tcp(),
                                     helpers::Listener::unixSocket(dir / "bbs.sock")};
    for (helpers::Listener& listener : listeners) {
        SCOPED_TRACE(listener.where());
        FaultyLine calls;
        calls.connects = Fault{EINTR, 1};
        calls.connectFirst = true;
        std::unique_ptr<Line> line;
        {
            ScopedSystemCalls seam(calls);
            const Status opened = openDescriptorLine(listener.where(), line);
            ASSERT_TRUE(opened.ok()) << opened.message();
        }
        EXPECT_EQ(calls.connects.times, 0) << "the fault was reached";
        const int peer = listener.accept();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(line->send("hello"), 5u);
        char buffer[8];
        EXPECT_EQ(::read(peer, buffer, sizeof buffer), 5);
        ::close(peer);
    }
}

// A listener that never takes the connection: start-up gives up after its wait
// (ten seconds, brought forward here) with a line saying so, and keeps no socket.
TEST(LineFaults, AConnectNeverAnsweredTimesOutWithALineAndClosesItsSocket) {
    helpers::TempDir dir;
    helpers::Listener listener = helpers::Listener::unixSocket(dir / "bbs.sock");
    FaultyLine calls;
    calls.connects = Fault{EINPROGRESS, 1};
    calls.connectWaits = Fault{0, 1};
    std::unique_ptr<Line> line;
    Status opened;
    {
        ScopedSystemCalls seam(calls);
        opened = openDescriptorLine(listener.where(), line);
    }
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(opened.message(), "cannot connect to " + listener.where() + ": Connection timed out");
    EXPECT_EQ(calls.connectWaits.times, 0) << "the wait was reached";
    EXPECT_NE(std::find(calls.pollTimeouts.begin(), calls.pollTimeouts.end(), 10'000),
              calls.pollTimeouts.end());
    ASSERT_EQ(calls.closed.size(), 1u);
    EXPECT_FALSE(isOpen(calls.closed[0]));
}

// Flags that cannot be read are left alone rather than overwritten with the
// failure's -1 (every flag F_SETFL knows); the line still works, since it reads
// only what poll found and sends without waiting.
TEST(LineFaults, AnInheritedSocketWhoseFlagsCannotBeReadKeepsThem) {
    auto [door, caller] = helpers::socketPair();
    const int before = ::fcntl(door, F_GETFL);
    FaultyLine calls;
    calls.flagReads = Fault{EBADF, 1};
    ScopedSystemCalls seam(calls);
    std::unique_ptr<Line> line;
    const Status opened = openDescriptorLine("fd:" + std::to_string(door), line);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(calls.flagReads.times, 0) << "the fault was reached";
    for (const int flags : calls.flagsSet)
        EXPECT_EQ(flags & ~(before | O_NONBLOCK), 0) << "F_SETFL with " << flags;
    EXPECT_EQ(::fcntl(door, F_GETFL), before);
    ASSERT_EQ(::write(caller, "hi", 2), 2);
    EXPECT_EQ(receiveWithin(*line, 2), "hi");
    EXPECT_EQ(line->send("ok"), 2u);
    ::close(caller);
}

}  // namespace
}  // namespace zentar::platform
