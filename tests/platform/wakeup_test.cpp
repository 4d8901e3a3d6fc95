/*
 * Raises real signals in the test process and checks what a live SignalWakeup makes of them. A
 * signal leaves two traces: a recorded state, read with stopSignal() or takeResized(), and a
 * descriptor that polls readable. drain() empties the descriptor but keeps the recorded stop,
 * which reset() clears. One object at a time can be installed.
 */
#include "platform/wakeup.hpp"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace zentar::platform {
namespace {

// The zero timeout makes poll() answer at once with the present state. A descriptor of -1 is
// skipped by poll() and so counts as not readable.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class SignalWakeupTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalWakeupTest, AStopSignalIsRecordedAndWakes) {
    SignalWakeup wakeup;
    ASSERT_TRUE(wakeup.installed());
    EXPECT_EQ(wakeup.stopSignal(), 0);
    EXPECT_FALSE(readable(wakeup.descriptor()));
    raise(GetParam());  // would end the test program without the handler
    EXPECT_EQ(wakeup.stopSignal(), GetParam());
    EXPECT_TRUE(readable(wakeup.descriptor()));
    wakeup.drain();
    EXPECT_FALSE(readable(wakeup.descriptor()));
    EXPECT_EQ(wakeup.stopSignal(), GetParam());  // still ending
    wakeup.reset();
    EXPECT_EQ(wakeup.stopSignal(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, SignalWakeupTest, ::testing::Values(SIGHUP, SIGTERM, SIGINT));

TEST(SignalWakeup, TheFirstStopSignalIsKept) {
    SignalWakeup wakeup;
    raise(SIGHUP);
    raise(SIGTERM);
    EXPECT_EQ(wakeup.stopSignal(), SIGHUP);
}

TEST(SignalWakeup, ResizeIsNoStop) {
    SignalWakeup wakeup;
    raise(SIGWINCH);
    EXPECT_EQ(wakeup.stopSignal(), 0);
    EXPECT_TRUE(readable(wakeup.descriptor()));
    EXPECT_TRUE(wakeup.takeResized());
    EXPECT_FALSE(wakeup.takeResized());
}

TEST(SignalWakeup, BrokenPipeIsAnErrorNotDeath) {
    SignalWakeup wakeup;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the read end closed, the write raises SIGPIPE, which by default would kill the test
    // program, so wakeup has to be alive here.
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

TEST(SignalWakeup, OneAtATimeAndThePreviousDispositionsComeBack) {
    struct sigaction before {};
    sigaction(SIGHUP, nullptr, &before);
    {
        SignalWakeup first;
        SignalWakeup second;
        EXPECT_TRUE(first.installed());
        EXPECT_FALSE(second.installed());
        EXPECT_EQ(second.descriptor(), -1);
        raise(SIGINT);
        EXPECT_EQ(second.stopSignal(), 0);  // only the installed one answers
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    SignalWakeup again;  // a fresh one starts clean
    EXPECT_TRUE(again.installed());
    EXPECT_EQ(again.stopSignal(), 0);
}

}  // namespace
}  // namespace zentar::platform
