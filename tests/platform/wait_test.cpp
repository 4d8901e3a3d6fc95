/*
 * Checks two waiters that share one interface: PollWaiter against real pipes and signals, and
 * ManualWaiter against a clock that moves only when told to. The PollWaiter tests make a
 * descriptor ready, full or hung up, then read the flags of the returned WaitResult; a descriptor
 * of -1 stands for an absent source and a time-out of -1 for no limit. The ManualWaiter tests
 * schedule callbacks with at() or after(), and wait() then moves the ManualClock to the next event
 * or to the time-out, whichever comes first, so no real time passes.
 */
#include "platform/wait.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "helpers/system_call_wait.hpp"
#include "platform/wakeup.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"

namespace zentar::platform {
namespace {

using test::ManualClock;
using test::ManualWaiter;

// Owns both ends of a pipe. A closed end becomes -1, so a test may close one early and the
// destructor will not close that number again, which might by then belong to another descriptor.
struct Pipe {
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0) close(fds[0]);
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
    int read() const { return fds[0]; }
    int write() const { return fds[1]; }
    int fds[2] = {-1, -1};
};

TEST(PollWaiter, TimesOutWhenNothingIsReady) {
    SystemClock clock;
    PollWaiter waiter(clock);
    Pipe console, line;
    // Both write ends stay open and unused, so neither data nor a hang-up can end the wait before
    // its 20 ms.
    const WaitResult r = waiter.wait({console.read(), line.read(), -1}, 20);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.consoleReady || r.lineReady || r.lineHangUp || r.wakeup);
}

TEST(PollWaiter, ReportsEachReadySource) {
    SystemClock clock;
    PollWaiter waiter(clock);
    Pipe console, line, wake;
    ASSERT_EQ(::write(line.write(), "x", 1), 1);
    WaitResult r = waiter.wait({console.read(), line.read(), wake.read()}, -1);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.lineReady);
    EXPECT_FALSE(r.consoleReady || r.wakeup || r.lineHangUp);

    ASSERT_EQ(::write(console.write(), "k", 1), 1);
    ASSERT_EQ(::write(wake.write(), "w", 1), 1);
    // The line's byte from the first wait was never read, so the line is still ready along with
    // the two new sources.
    r = waiter.wait({console.read(), line.read(), wake.read()}, 1000);
    EXPECT_TRUE(r.consoleReady && r.lineReady && r.wakeup);
}

TEST(PollWaiter, AbsentSourcesAreSkipped) {
    SystemClock clock;
    PollWaiter waiter(clock);
    const WaitResult r = waiter.wait({-1, -1, -1}, 10);
    EXPECT_TRUE(r.timedOut);
}

TEST(PollWaiter, ReportsTheHangUpOfTheLine) {
    SystemClock clock;
    PollWaiter waiter(clock);
    Pipe line;
    line.closeWrite();  // the caller's side has gone
    const WaitResult r = waiter.wait({-1, line.read(), -1}, 1000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.lineHangUp);
}

TEST(PollWaiter, ReportsRoomOnTheLineAndItsHangUpThere) {
    SystemClock clock;
    PollWaiter waiter(clock);
    Pipe line;
    // Without O_NONBLOCK the filling loop below would block for ever on the full pipe, as nobody
    // reads it; with it, the write fails and the loop ends.
    ASSERT_EQ(::fcntl(line.write(), F_SETFL, O_NONBLOCK), 0);
    WaitSources sources;
    sources.lineOutput = line.write();
    EXPECT_TRUE(waiter.wait(sources, 1000).lineWritable) << "an empty pipe has room";
    const std::string chunk(65536, 'x');
    while (::write(line.write(), chunk.data(), chunk.size()) > 0) {
    }
    const WaitResult full = waiter.wait(sources, 20);
    EXPECT_TRUE(full.timedOut);
    EXPECT_FALSE(full.lineWritable);
    line.closeRead();  // the reader has gone
    const WaitResult gone = waiter.wait(sources, 1000);
    EXPECT_TRUE(gone.lineHangUp);
}

// The empty body matters: an ignored signal would not interrupt poll(), and the default action of
// SIGUSR1 would end the process.
void onUser1(int) {}

TEST(PollWaiter, AnInterruptedWaitGoesOnForTheTimeLeft) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = onUser1;  // no SA_RESTART: poll() fails with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    SystemClock clock;
    PollWaiter waiter(clock);
    Pipe console;
    // Both ids are taken here because inside the lambda they would name the interrupting thread
    // instead of the waiting one.
    const pthread_t self = pthread_self();
    const pid_t selfTid = gettid();
    bool interrupted = false;
    std::thread interrupter([&] {
        // The signal lands in the poll, not before it begins.
        interrupted = helpers::waitForSystemCall(getpid(), selfTid, SYS_poll, std::nullopt, 10'000);
        pthread_kill(self, SIGUSR1);
    });
    const std::int64_t start = clock.steadyMilliseconds();
    const WaitResult r = waiter.wait({console.read(), -1, -1}, 200);
    const std::int64_t waited = clock.steadyMilliseconds() - start;
    // The join comes before `interrupted` is read, and before the old handler returns, so the
    // signal cannot meet the default action.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(interrupted) << "the wait never reached its poll";
    EXPECT_TRUE(r.timedOut);
    EXPECT_GE(waited, 195);  // not cut short by the signal
}

TEST(PollWaiter, SignalWakesTheWait) {
    SignalWakeup wakeup;
    ASSERT_TRUE(wakeup.installed());
    SystemClock clock;
    PollWaiter waiter(clock);
    // The signal arrives before the wait starts, so it must leave the descriptor readable; with no
    // time-out, a lost one would hang the test.
    raise(SIGTERM);
    const WaitResult r = waiter.wait({-1, -1, wakeup.descriptor()}, -1);
    EXPECT_TRUE(r.wakeup);
    EXPECT_EQ(wakeup.stopSignal(), SIGTERM);
}

TEST(ManualWaiter, MovesTheClockByTheTimeOut) {
    ManualClock clock;
    ManualWaiter waiter(clock);
    const WaitResult r = waiter.wait({}, 1500);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(clock.steadyMilliseconds(), 1500);
    EXPECT_EQ(waiter.timeouts(), std::vector<int>{1500});
}

TEST(ManualWaiter, StopsAtTheFirstEventAndRunsIt) {
    ManualClock clock;
    ManualWaiter waiter(clock);
    std::string log;
    // Scheduled out of order on purpose: time decides first, and the two events at 300 run in the
    // order they were added, giving "aA".
    waiter.at(700, [&] { log += "b"; });
    waiter.at(300, [&] { log += "a"; });
    waiter.at(
        300, [&] { log += "A"; }, WaitResult{.lineHangUp = true});

    WaitResult r = waiter.wait({}, 1000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.lineHangUp);
    EXPECT_EQ(log, "aA");
    EXPECT_EQ(clock.steadyMilliseconds(), 300);

    // The clock goes from 300 to 400, short of the event at 700.
    r = waiter.wait({}, 100);  // the next event lies beyond this time-out
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(clock.steadyMilliseconds(), 400);

    r = waiter.wait({}, -1);
    EXPECT_EQ(log, "aAb");
    EXPECT_EQ(clock.steadyMilliseconds(), 700);
    EXPECT_EQ(waiter.pendingEvents(), 0u);
}

TEST(ManualWaiter, AnEventThatHasPassedRunsAtOnce) {
    ManualClock clock;
    ManualWaiter waiter(clock);
    int runs = 0;
    waiter.after(50, [&] { ++runs; });
    // The event was due at 50 and the clock is now at 80, so it runs without moving the clock back
    // or on.
    clock.advance(80);
    waiter.wait({}, 1000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.steadyMilliseconds(), 80);
}

TEST(ManualWaiter, AnEventMayScheduleTheNext) {
    ManualClock clock;
    ManualWaiter waiter(clock);
    int runs = 0;
    waiter.at(10, [&] {
        ++runs;
        waiter.after(10, [&] { ++runs; });
    });
    // The first wait stops at 10, where the callback schedules another event for 20; the second
    // wait runs that one.
    waiter.wait({}, -1);
    waiter.wait({}, -1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(clock.steadyMilliseconds(), 20);
}

TEST(ManualWaiter, WaitingForEverWithNothingScheduledFails) {
    ManualClock clock;
    ManualWaiter waiter(clock);
    EXPECT_THROW(waiter.wait({}, -1), std::logic_error);
}

}  // namespace
}  // namespace zentar::platform
