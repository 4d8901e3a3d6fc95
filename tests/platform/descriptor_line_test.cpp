#include "platform/descriptor_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "helpers/line_reads.hpp"
#include "helpers/watched_pty.hpp"

namespace zentar::platform {
namespace {

// A pipe as the caller's line: the door writes into `line`, the test reads `peer`.
struct PipeLine {
    PipeLine() {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
        ::close(in[1]);
        input = in[0];
        output = out[1];
        peer = out[0];
    }
    ~PipeLine() {
        if (peer >= 0) ::close(peer);
    }
    // Fills the pipe until the line takes no more; the count taken.
    std::size_t fill(DescriptorLine& line) {
        const std::string chunk(65536, 'x');
        std::size_t total = 0;
        while (const std::size_t n = line.send(chunk))
            total += n;
        return total;
    }
    int input = -1;
    int output = -1;
    int peer = -1;
};

// A full line takes nothing until the peer reads; its send descriptor is what
// the door's loop waits on for room. A peer that has gone hangs the line up.
TEST(DescriptorLine, AFullLineTakesNothingUntilThePeerReadsAndAGonePeerHangsItUp) {
    PipeLine pipe;
    DescriptorLine line(pipe.input, pipe.output, true);
    const std::size_t filled = pipe.fill(line);
    ASSERT_GT(filled, 0u);
    EXPECT_EQ(line.send("more"), 0u) << "full";
    pollfd p{line.sendDescriptor(), POLLOUT, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "no room to wait for yet";
    std::string drained(filled, '\0');
    EXPECT_EQ(::read(pipe.peer, drained.data(), drained.size()), static_cast<ssize_t>(filled));
    EXPECT_EQ(::poll(&p, 1, 0), 1);
    EXPECT_EQ(line.send("more"), 4u);
    ::close(pipe.peer);
    pipe.peer = -1;
    EXPECT_EQ(line.send("lost"), 0u);
    EXPECT_FALSE(line.carrier()) << "a closed reader is a hang-up";
    EXPECT_EQ(line.sendDescriptor(), -1);
}

// A pseudo-terminal as the BBS hands it over: in the cooked mode a new one starts
// in (line editing, echo, CR to LF).
using CookedPty = helpers::WatchedPty;

using helpers::receiveWithin;

TEST(DescriptorLine, ATerminalLineIsRawWhileOpenAndGivenBackAsItWas) {
    CookedPty pty;
    const termios before = pty.modes();
    ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new pseudo-terminal starts cooked";
    {
        std::unique_ptr<Line> line;
        const Status opened = openDescriptorLine(pty.path, line);
        ASSERT_TRUE(opened.ok()) << opened.message();

        // Each key at once, ENTER as 13, Ctrl-C as a byte: nothing waits for a line
        // end, nothing is translated or turned into a signal.
        ASSERT_EQ(::write(pty.master, "p\r\x03", 3), 3);
        EXPECT_EQ(receiveWithin(*line, 3), "p\r\x03");

        // An echo is queued for the caller's side as the keys are taken in, so
        // it would come before anything the door sends after reading them.
        ASSERT_EQ(line->send("ab\r\n"), 4u);
        EXPECT_EQ(pty.readMaster(1000), "ab\r\n")
            << "bytes go out unaltered, and the caller's keys are not echoed back";
    }
    const termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(DescriptorLine, ACrashSignalGivesTheCallersTerminalBackBeforeTheProgramDies) {
    // (SIGSEGV, SIGBUS and SIGFPE take the same path; the sanitizer build keeps
    // those for its own reports.) The other ending signals, those a BBS or the
    // sysop may send, do the same.
    for (const int signal :
         {SIGQUIT, SIGABRT, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGTRAP, SIGPROF, SIGRTMIN + 2}) {
        SCOPED_TRACE(signal);
        CookedPty pty;
        const termios before = pty.modes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::unique_ptr<Line> line;
            if (!openDescriptorLine(pty.path, line).ok()) ::_exit(2);
            termios raw{};
            ::tcgetattr(pty.watch, &raw);
            if ((raw.c_lflag & ICANON) != 0) ::_exit(3);  // not raw: nothing to show
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal) << "the signal still ends the program";
        const termios after = pty.modes();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

// A signal the program was started with ignored ends nothing: the caller's
// terminal stays raw and the program goes on.
TEST(DescriptorLine, AnIgnoredSignalLeavesTheLineAsItIs) {
    CookedPty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        std::unique_ptr<Line> line;
        if (!openDescriptorLine(pty.path, line).ok()) ::_exit(2);
        ::raise(SIGUSR1);
        termios mode{};
        ::tcgetattr(pty.watch, &mode);
        ::_exit((mode.c_lflag & ICANON) != 0 ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an ignored signal gave the line back";
}

}  // namespace
}  // namespace zentar::platform
