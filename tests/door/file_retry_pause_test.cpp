// The pause between two attempts of a shared file operation in the door: a stop
// signal wakes it and ends the call, and the saves of that ending still get
// their retries.

#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <string>

#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "door/door_wait.hpp"
#include "helpers/program_ending.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

struct FileRetryPause : ::testing::Test {
    test::ManualClock clock;
    test::ManualWaiter waiter{clock};
    platform::SignalWakeup wakeup;
    Door door{clock, waiter};
    test::MemoryLine line;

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

// The caller who hangs up and the sysop's F9 end the call during the pause as in
// any other wait, rather than after the minute of retries; the ending's own
// saves still wait their pauses.
TEST_F(FileRetryPause, AHangUpOrTheSysopsQuitEndsTheCallAtOnce) {
    struct Case {
        const char* name;
        std::function<void(FileRetryPause&)> act;
        platform::WaitResult woke;
    };
    const Case cases[] = {
        {"a hang-up", [](FileRetryPause& f) { f.line.dropCarrier(); },
         platform::WaitResult{.lineHangUp = true}},
        {"F9", [](FileRetryPause& f) { test::typeKeys(f.door.keyboard, test_door::kF9); },
         platform::WaitResult{.consoleReady = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.stopActedOn = false;
        line = test::MemoryLine{};
        helpers::attachCaller(door, line);
        const std::int64_t start = clock.steadyMilliseconds();
        waiter.after(
            300, [&] { c.act(*this); }, c.woke);
        EXPECT_TRUE(pauseEnds(60'000));
        EXPECT_EQ(clock.steadyMilliseconds() - start, 300);
        const std::int64_t save = clock.steadyMilliseconds();
        EXPECT_FALSE(pauseEnds(1000));
        EXPECT_EQ(clock.steadyMilliseconds() - save, 1000);
    }
}

// The saves of a limit's ending (its notice shown, the call ending) keep their
// retries whatever happens meanwhile: a caller who hangs up after the notice, as
// most do, must not cut a save's pauses to nothing, which would use up its tries
// at once against a file another node holds for a moment.
TEST_F(FileRetryPause, TheSavesOfALimitsEndingKeepTheirPausesAfterAHangUp) {
    helpers::attachCaller(door, line);
    door.out.ending = true;
    line.dropCarrier();
    const std::int64_t start = clock.steadyMilliseconds();
    EXPECT_FALSE(pauseEnds(1000));
    EXPECT_EQ(clock.steadyMilliseconds() - start, 1000);
}

// A pause of 0 comes between two slices of a wait in the kernel for a lock:
// it still looks at the console once, so that F9 pressed during the slice ends
// the call at the slice's end. (A real line's hang-up, which only a look at
// the line shows, is end to end: KernelLockWait.)
TEST_F(FileRetryPause, APauseOfNothingStillServesTheSysopsQuit) {
    EXPECT_FALSE(pauseEnds(0)) << "nothing came: the call goes on";
    test::typeKeys(door.keyboard, test_door::kF9);
    EXPECT_TRUE(pauseEnds(0));
}

// What the sysop's time keys do during the pause is done at once, and the pause
// goes on; a key the game reads stays waiting for it.
TEST_F(FileRetryPause, TheSysopsTimeKeysAreServedAndThePauseGoesOn) {
    const int limit = door.call.timeLimitMinutes;
    waiter.after(
        300, [&] { test::typeKeys(door.keyboard, std::string(test_door::kF7) + "x"); },
        platform::WaitResult{.consoleReady = true});
    const std::int64_t start = clock.steadyMilliseconds();
    EXPECT_FALSE(pauseEnds(1000));
    EXPECT_EQ(clock.steadyMilliseconds() - start, 1000);
    EXPECT_EQ(door.call.timeLimitMinutes, limit + 5);
    EXPECT_EQ(door.keyboard.takeKey(), platform::characterKey('x'));
}

}  // namespace
}  // namespace zentar::door
