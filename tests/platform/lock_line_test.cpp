#include "platform/lock_line.hpp"
#include "helpers/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/dos_errors.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::platform {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using zentar::helpers::TempDir;
using zentar::test_tools::ShareHolder;

struct LockLine : ::testing::Test {
    TempDir dir;
    std::string path = dir / "SLOTS.LCK";
    std::vector<int> opens;

    void SetUp() override { writeBytes(path, "COPY 10 20 END\r\n"); }
    void TearDown() override {
        for (const int fd : opens)
            ::close(fd);
    }
    // A new open of the lock file: another waiter, as another node would be.
    int open(int flags = O_RDWR) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        opens.push_back(fd);
        return fd;
    }
};

TEST_F(LockLine, WaitersTakePlacesInTurnAndTheFirstLeftGoesFirst) {
    const int a = open(), b = open(), c = open(), onlooker = open();
    EXPECT_EQ(highestLockLinePlace(onlooker, 0), kNoPlace);
    EXPECT_EQ(joinLockLine(a, 0), 0);
    EXPECT_EQ(joinLockLine(b, 0), 1);
    EXPECT_EQ(joinLockLine(c, 0), 2);
    EXPECT_EQ(highestLockLinePlace(onlooker, 0), 2);
    EXPECT_EQ(highestLockLinePlace(c, 0), 1);  // an open does not see its own place
    EXPECT_TRUE(firstInLockLine(a, 0, 0));
    EXPECT_FALSE(firstInLockLine(b, 0, 1));
    EXPECT_FALSE(firstInLockLine(c, 0, 2));

    leaveLockLine(a, 0, 0);
    EXPECT_TRUE(firstInLockLine(b, 0, 1));
    EXPECT_FALSE(firstInLockLine(c, 0, 2));
    // A waiter that is gone (its file closed, as when its process dies) holds no
    // one up.
    ::close(b);
    opens.erase(opens.begin() + 1);
    EXPECT_TRUE(firstInLockLine(c, 0, 2));
    // A newcomer queues behind the highest place, not in the gaps before it.
    EXPECT_EQ(joinLockLine(a, 0), 3);
    EXPECT_FALSE(firstInLockLine(a, 0, 3));
    // The lines of two locks of one file are apart.
    EXPECT_EQ(joinLockLine(onlooker, 7), 0);
    EXPECT_TRUE(firstInLockLine(onlooker, 7, 0));
    leaveLockLine(c, 0, 2);
    leaveLockLine(a, 0, 3);
    leaveLockLine(onlooker, 7, 0);
    EXPECT_EQ(highestLockLinePlace(open(), 0), kNoPlace);
    EXPECT_EQ(highestLockLinePlace(open(), 7), kNoPlace);
    // The places are locks, never bytes of the file.
    EXPECT_EQ(readBytes(path), "COPY 10 20 END\r\n");
}

TEST_F(LockLine, AReadOnlyOpenTakesNoPlace) {
    EXPECT_EQ(joinLockLine(open(O_RDONLY), 0), kNoPlace);
    EXPECT_EQ(joinLockLine(-1, 0), kNoPlace);
    EXPECT_EQ(highestLockLinePlace(open(), 0), kNoPlace);
}

// The waits in the kernel wake when another process lets go, give up at their
// time limit, and leave the signal they use as it was.
TEST_F(LockLine, KernelWaitsWakeAtTheReleaseOrGiveUpInTime) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGURG, nullptr, &before), 0);
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + path), "ok");
    ASSERT_EQ(other.send("lock 0 0 1"), "ok");
    const int mine = open();
    using Steady = std::chrono::steady_clock;

    auto start = Steady::now();
    EXPECT_EQ(waitForRegionOf(mine, 0, 1, 200).dosError(), kDosLockViolation);
    auto waited = Steady::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // Let go once this thread waits in the kernel, so that the wake is what ends it.
    const pid_t waiter = ::gettid();
    std::thread release([&] {
        EXPECT_TRUE(
            helpers::waitForSystemCall(::getpid(), waiter, SYS_fcntl, F_OFD_SETLKW, 10'000));
        EXPECT_EQ(other.send("unlock 0 0 1"), "ok");
    });
    start = Steady::now();
    EXPECT_TRUE(waitForRegionOf(mine, 0, 1, 30'000).ok());
    waited = Steady::now() - start;
    release.join();
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(other.send("lock 0 0 1"), "err 33");  // ours

    // The place ahead: nothing to wait for at the head of the line; otherwise
    // until the one ahead leaves.
    const int ahead = open();
    EXPECT_TRUE(waitForPlaceAhead(mine, 0, 0, 30'000).ok());
    ASSERT_EQ(joinLockLine(ahead, 0), 0);
    ASSERT_EQ(joinLockLine(mine, 0), 1);
    EXPECT_EQ(waitForPlaceAhead(mine, 0, 1, 100).dosError(), kDosLockViolation);
    std::thread leave([&] {
        EXPECT_TRUE(
            helpers::waitForSystemCall(::getpid(), waiter, SYS_fcntl, F_OFD_SETLKW, 10'000));
        leaveLockLine(ahead, 0, 0);
    });
    EXPECT_TRUE(waitForPlaceAhead(mine, 0, 1, 30'000).ok());
    leave.join();
    EXPECT_TRUE(firstInLockLine(mine, 0, 1));

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGURG, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A program started with SIGURG blocked (the mask is inherited through exec)
// still ends a kernel wait at its time limit, and gets its mask back as it was.
TEST_F(LockLine, AKernelWaitGivesUpInTimeWithItsSignalBlocked) {
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + path), "ok");
    ASSERT_EQ(other.send("lock 0 0 1"), "ok");
    const int mine = open();
    sigset_t urgent, before;
    sigemptyset(&urgent);
    sigaddset(&urgent, SIGURG);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &urgent, &before), 0);
    // Should the time limit not end it, the wait ends when the holder lets go
    // (after 3 s, or as soon as the wait is over).
    std::promise<void> over;
    std::thread release([&, ended = over.get_future()] {
        ended.wait_for(std::chrono::seconds(3));
        other.send("unlock 0 0 1");
    });
    const auto start = std::chrono::steady_clock::now();
    const Status result = waitForRegionOf(mine, 0, 1, 200);
    const auto waited = std::chrono::steady_clock::now() - start;
    over.set_value();
    sigset_t after;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, &after), 0);
    release.join();
    EXPECT_EQ(result.dosError(), kDosLockViolation);
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(sigismember(&after, SIGURG), 1);
}

}  // namespace
}  // namespace zentar::platform
