// A lock another node holds, waited for in the kernel by a door: a stop signal
// ends the wait as it ends a retry's pause.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/door.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::door {
namespace {

// A record another node holds is waited for in the kernel, in slices with the
// door's pause between them: a stop signal that comes meanwhile breaks the
// slice and ends the call at once, and the record is let go with the file.
TEST(FileLockWait, AStopSignalEndsAWaitInTheKernel) {
    platform::SystemClock clock;
    platform::PollWaiter waiter{clock};
    platform::SignalWakeup wakeup;
    ASSERT_TRUE(wakeup.installed());
    Door door{clock, waiter};
    door.wakeup = &wakeup;
    std::vector<std::string> messages;
    door.files.localMessage = [&](std::string_view line) { messages.emplace_back(line); };
    helpers::TempDir dir;
    const std::string path = dir / "PLAYERS.DAT";
    helpers::writeBytes(path, std::string(576, 'p'));
    test_tools::ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + path), "ok");
    ASSERT_EQ(other.send("lock 0 288 288"), "ok");
    const pid_t lockingThread = ::gettid();
    std::chrono::steady_clock::time_point signalled;
    std::thread stop([&] {
        EXPECT_TRUE(
            helpers::waitForSystemCall(::getpid(), lockingThread, SYS_fcntl, F_OFD_SETLKW, 10'000));
        signalled = std::chrono::steady_clock::now();
        ::kill(::getpid(), SIGTERM);
    });
    const auto end = helpers::endingOf([&] {
        support::RecordFile file;
        ASSERT_TRUE(support::openRecordFileShared(door.files, file, path, 288, 2, 0x40).ok());
        support::LockedRegion lock(door.files, file, 288, 288, "error reading PLAYERS.DAT");
    });
    const auto ended = std::chrono::steady_clock::now();
    stop.join();
    ASSERT_TRUE(end.has_value());
    // At once: the slice it came in (support::kKernelWaitSliceMs) is not waited out.
    EXPECT_LT(ended - signalled, std::chrono::milliseconds(support::kKernelWaitSliceMs / 2));
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_TRUE(messages.empty()) << "the wait outlasted the stop signal and gave up";
    EXPECT_EQ(wakeup.stopSignal(), SIGTERM);
    EXPECT_EQ(other.send("unlock 0 288 288"), "ok");
    EXPECT_EQ(other.send("lock 0 300 1"), "ok") << "the record was let go with the file";
}

}  // namespace
}  // namespace zentar::door
