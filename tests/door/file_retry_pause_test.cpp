// The pause between two attempts of a shared file operation in the door: a stop
// signal wakes it and ends the call, and the saves of that ending still get
// their retries.

#include <gtest/gtest.h>

#include <csignal>

#include "door/door.hpp"
#include "door/door_wait.hpp"
#include "helpers/program_ending.hpp"
#include "support/program_end.hpp"

namespace zentar::door {
namespace {

struct FileRetryPause : ::testing::Test {
    platform::ManualClock clock;
    platform::ManualWaiter waiter{clock};
    platform::SignalWakeup wakeup;
    Door door{clock, waiter};

    FileRetryPause() { door.wakeup = &wakeup; }

    // Pauses as a shared open's retry does; true when the pause ended the call.
    bool pauseEnds(int milliseconds) {
        const auto end = helpers::endingOf([&] { door.files.clock.pause(milliseconds); });
        if (end) {
            EXPECT_EQ(end->exitCode, 0);
        }
        return end.has_value();
    }
};

TEST_F(FileRetryPause, WithoutASignalItLastsItsTime) {
    ASSERT_TRUE(wakeup.installed());
    const std::int64_t start = clock.steadyMilliseconds();
    EXPECT_FALSE(pauseEnds(1000));
    EXPECT_EQ(clock.steadyMilliseconds() - start, 1000);
}

TEST_F(FileRetryPause, AStopSignalEndsTheCallAtOnceAndTheEndingsSavesStillWait) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        wakeup.reset();
        door.stopActedOn = false;
        const std::int64_t start = clock.steadyMilliseconds();
        // The signal comes 300 ms into the pause.
        waiter.after(
            300, [signal] { raise(signal); }, platform::WaitResult{.wakeup = true});
        EXPECT_TRUE(pauseEnds(1000));
        EXPECT_EQ(clock.steadyMilliseconds() - start, 300);
        // The ending's save that finds a file busy waits the whole pause.
        const std::int64_t save = clock.steadyMilliseconds();
        EXPECT_FALSE(pauseEnds(1000));
        EXPECT_EQ(clock.steadyMilliseconds() - save, 1000);
    }
    // A signal that came before the pause began ends the call before it waits.
    wakeup.reset();
    door.stopActedOn = false;
    raise(SIGTERM);
    const std::int64_t start = clock.steadyMilliseconds();
    EXPECT_TRUE(pauseEnds(1000));
    EXPECT_EQ(clock.steadyMilliseconds(), start);
}

}  // namespace
}  // namespace zentar::door
