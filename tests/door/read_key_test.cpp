// readKey and the limits of a call, on a manual clock: every wait moves the clock
// on by the time-out readKey asks for, or to the event a test scheduled.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "door/call_limits.hpp"
#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "platform/line.hpp"
#include "platform/wakeup.hpp"
#include "testing/manual_clock.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

constexpr const char* kInactivity = "Keyboard input time has expired!";
constexpr const char* kTimeUp = "Sorry, your time has expired!";

bool screenShows(const Door& door, const std::string& text) {
    for (int row = 1; row <= 23; ++row) {
        if (rowText(door.console.video, row).find(text) != std::string::npos) return true;
    }
    return false;
}

// A wait that always sleeps `stepMs`, whatever it was asked: a door woken late.
class SteppingWaiter final : public platform::Waiter {
  public:
    SteppingWaiter(test::ManualClock& clock, int stepMs) : clock_(clock), stepMs_(stepMs) {}
    platform::WaitResult wait(const platform::WaitSources&, int) override {
        clock_.advance(stepMs_);
        ++waits;
        return {};
    }
    int waits = 0;

  private:
    test::ManualClock& clock_;
    int stepMs_;
};

TEST(ReadKeyLimits, ThreeIdlePeriodsOfSixtyOneSecondsEndTheCallWithTheMessage) {
    DoorFixture f;
    startCall(f.door);
    const auto started = f.clock.steadyMilliseconds();
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    // Each period ends when more than 60 whole seconds have passed: at 61 s. The
    // door sleeps through each period in one wait; it never spins. The message
    // is read in a wait of a second of its own.
    EXPECT_EQ(f.waiter.timeouts(), (std::vector<int>{61000, 61000, 61000, 1000}));
    EXPECT_EQ(f.clock.steadyMilliseconds() - started, 183000 + 1000);
    EXPECT_TRUE(screenShows(f.door, kInactivity));
    EXPECT_EQ(f.door.console.window.attribute() & 0x0F, 14) << "the message is yellow";
}

TEST(ReadKeyLimits, PeriodsCountWholeSecondsOfTheTimeOfDay) {
    // Started half a second into a second: the hundredths do not count, so the
    // first period ends 60.5 s later, at the 61st whole second.
    DoorFixture f({12, 0, 0, 50});
    startCall(f.door);
    const auto started = f.clock.steadyMilliseconds();
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_EQ(f.clock.steadyMilliseconds() - started, 182500 + 1000);
}

TEST(ReadKeyLimits, SixtySecondsDoNotEndAPeriodSixtyOneDoAndMidnightIsBridged) {
    struct Case {
        const char* name;
        platform::TimeOfDay start;
        int stepMs;
        int waitsUntilEnd;
    };
    const Case cases[] = {
        // Woken every 60 s: 60 does not count, so a period ends every other wake.
        // One wait more is the message's pause.
        {"60 s", {12, 0, 0, 0}, 60000, 6 + 1},
        {"61 s", {12, 0, 0, 0}, 61000, 3 + 1},
        // 23:59:30 to 00:00:40 is 70 seconds: the first period ends at once.
        {"over midnight", {23, 59, 30, 0}, 70000, 3 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock(platform::Date{2024, 5, 17, 5}, c.start);
        SteppingWaiter waiter(clock, c.stepMs);
        Door door(clock, waiter);
        startCall(door);
        EXPECT_EQ(helpers::exitCodeOf([&] { readKey(door); }), 0);
        EXPECT_EQ(waiter.waits, c.waitsUntilEnd);
        EXPECT_TRUE(screenShows(door, kInactivity));
    }
}

TEST(ReadKeyLimits, AKeyInTimeKeepsTheCallAndEveryReadStartsAfreshPeriod) {
    DoorFixture f;
    startCall(f.door);
    f.waiter.after(182990, [&] { test::typeKeys(f.door.keyboard, "a"); });
    EXPECT_EQ(readKey(f.door), 'a');
    // The next read counts from its own start, 12:03:02.99, in whole seconds:
    // its periods end at 12:04:03, 12:05:04 and 12:06:05.
    const auto second = f.clock.steadyMilliseconds();
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_EQ(f.clock.steadyMilliseconds() - second, 182010 + 1000);
}

TEST(ReadKeyLimits, TheTimeLimitEndsTheCallAtItsMinute) {
    DoorFixture f;
    startCall(f.door);
    f.door.call.timeLimitMinutes = 2;
    // Keys keep coming (every 50 s), so inactivity never acts; the limit does.
    std::function<void()> typeAgain = [&] {
        test::typeKeys(f.door.keyboard, "k");
        f.waiter.after(50000, typeAgain);
    };
    f.waiter.after(50000, typeAgain);
    const auto started = f.clock.steadyMilliseconds();
    int keys = 0;
    const int code = helpers::exitCodeOf([&] {
        for (;;) {
            readKey(f.door);
            ++keys;
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(keys, 2);  // at 50 s and 100 s
    EXPECT_EQ(f.clock.steadyMilliseconds() - started, 120000 + 1000);
    EXPECT_TRUE(screenShows(f.door, kTimeUp));
    EXPECT_FALSE(screenShows(f.door, kInactivity));
}

TEST(ReadKeyLimits, TheTimeLimitWaitsWhileKeysAreWaiting) {
    DoorFixture f;
    startCall(f.door);
    f.door.call.timeLimitMinutes = 0;
    test::typeKeys(f.door.keyboard, "ab");
    EXPECT_EQ(readKey(f.door), 'a');
    EXPECT_EQ(readKey(f.door), 'b');
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_TRUE(screenShows(f.door, kTimeUp));
    EXPECT_EQ(f.waiter.timeouts(), std::vector<int>{1000}) << "only the message's pause";
}

TEST(ReadKeyLimits, TakingTheTimeToZeroWithF6EndsTheCallWithTheTimeUpMessage) {
    DoorFixture f;
    startCall(f.door);
    f.door.call.timeLimitMinutes = 10;
    test::typeKeys(f.door.keyboard, std::string(kF6) + kF6);
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_EQ(f.door.call.timeLimitMinutes, 0);
    EXPECT_TRUE(screenShows(f.door, kTimeUp));
}

TEST(ReadKeyLimits, ASysopKeyRestartsTheInactivityCount) {
    const char* keys[] = {kF7, kHome, kUp};  // an acting key and one that is dropped
    for (const char* key : keys) {
        DoorFixture f;
        startCall(f.door);
        const auto started = f.clock.steadyMilliseconds();
        f.waiter.after(170000, [&] { test::typeKeys(f.door.keyboard, key); });
        EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
        EXPECT_EQ(f.clock.steadyMilliseconds() - started, 170000 + 183000 + 1000) << key;
    }
}

TEST(ReadKeyLimits, F9EndsTheCallAtOnceWithoutAMessage) {
    DoorFixture f;
    startCall(f.door);
    test::typeKeys(f.door.keyboard, kF9);
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_TRUE(f.waiter.timeouts().empty()) << "no pause";
    EXPECT_FALSE(screenShows(f.door, "expired"));
}

TEST(ReadKeyCaller, TheConsoleKeyIsServedBeforeTheCallersAndCallerBytesPassUnaltered) {
    RemoteDoorFixture f;
    test::MemoryLine& line = f.line;
    startCall(f.door);
    line.type(std::string("x\0\x1b[A", 5));
    test::typeKeys(f.door.keyboard, std::string("y") + kUp);
    EXPECT_EQ(readKey(f.door), 'y');  // the console's arrow key is dropped, not returned
    for (const char expected : std::string("x\0\x1b[A", 5)) {
        EXPECT_EQ(readKey(f.door), expected);
    }
}

TEST(ReadKeyCaller, ALocalCallNeverReadsTheLineNorTestsTheCarrier) {
    DoorFixture f;
    test::MemoryLine line;
    f.door.attachLine(line);
    startCall(f.door);
    line.type("x");
    line.dropCarrier();
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_TRUE(screenShows(f.door, kInactivity));
    EXPECT_EQ(ringCount(f.door.received), 0u);
    char byte = 0;
    EXPECT_EQ(line.receive(&byte, 1), 1u) << "the caller's byte is still on the line";
}

TEST(ReadKeyCaller, ALostCarrierEndsTheCallAtTheStartOfReadKey) {
    RemoteDoorFixture f;
    test::MemoryLine& line = f.line;
    startCall(f.door);
    line.type("x");
    EXPECT_EQ(readKey(f.door), 'x');
    line.dropCarrier();
    const auto before = f.clock.steadyMilliseconds();
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_EQ(f.clock.steadyMilliseconds(), before) << "no wait at all, no message's pause";
}

// A hang-up during a wait ends the call when the wait wakes for it, not at the
// next inactivity limit: the node is free at once. Whatever wakes the wait (the
// line's hang-up, a sysop key) the carrier is looked at before anything else.
TEST(ReadKeyCaller, AHangUpDuringAWaitEndsTheCallWhenTheWaitWakes) {
    struct Case {
        const char* what;
        platform::WaitResult reported;
        bool sysopKey;
    };
    platform::WaitResult hangUp;
    hangUp.lineHangUp = true;
    const Case cases[] = {{"the line's hang-up", hangUp, false}, {"a sysop key", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteDoorFixture f;
        test::MemoryLine& line = f.line;
        startCall(f.door);
        f.waiter.after(
            5000,
            [&] {
                line.dropCarrier();
                if (c.sysopKey) test::typeKeys(f.door.keyboard, kF7);
            },
            c.reported);
        const auto before = f.clock.steadyMilliseconds();
        EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
        EXPECT_EQ(f.clock.steadyMilliseconds() - before, 5000) << "no message's pause";
        EXPECT_FALSE(screenShows(f.door, "expired"));
        EXPECT_EQ(f.door.call.timeLimitMinutes, 60) << "the sysop key was not acted on";
    }
}

TEST(ReadKeyCaller, WhatWasWrittenReachesTheCallerBeforeTheWait) {
    RemoteDoorFixture f;
    test::MemoryLine& line = f.line;
    startCall(f.door);
    writeText(f.door.out, "Your bet? ");
    EXPECT_EQ(line.sent(), "") << "collected, not sent byte by byte";
    std::string atTheWait;
    f.waiter.after(2000, [&] {
        atTheWait = line.sent();
        line.type("5");
    });
    EXPECT_EQ(readKey(f.door), '5');
    EXPECT_EQ(atTheWait, "Your bet? ");
}

TEST(ReadKeyCaller, TheEndingMessageReachesTheCallerBeforeItsPause) {
    RemoteDoorFixture f;
    test::MemoryLine& line = f.line;
    f.door.call.timeLimitMinutes = 0;
    startCall(f.door);
    std::string atThePause;
    f.waiter.onWait = [&](int) { atThePause = line.sent(); };
    EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0);
    EXPECT_NE(atThePause.find(kTimeUp), std::string::npos) << "sent before the pause";
    EXPECT_EQ(f.waiter.timeouts(), std::vector<int>{1000});
}

// The message's pause is for reading it: what the caller and the sysop type
// meanwhile is not acted on (the call is ending), and a hang-up or a stop
// signal cuts it short. The call ends for its limit all the same.
TEST(ReadKeyCaller, AHangUpOrAStopSignalCutsTheMessagesPauseShort) {
    struct Case {
        const char* name;
        std::function<void(test::MemoryLine&)> act;
        platform::WaitResult woke;
    };
    const Case cases[] = {
        {"a hang-up", [](test::MemoryLine& line) { line.dropCarrier(); },
         platform::WaitResult{.lineHangUp = true}},
        {"SIGTERM", [](test::MemoryLine&) { std::raise(SIGTERM); },
         platform::WaitResult{.wakeup = true}},
        {"keys from both sides", [](test::MemoryLine& line) { line.type("x"); },
         platform::WaitResult{.lineReady = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDoorFixture f;
        platform::SignalWakeup wakeup;
        ASSERT_TRUE(wakeup.installed());
        f.door.wakeup = &wakeup;
        f.door.call.timeLimitMinutes = 0;
        startCall(f.door);
        f.waiter.onWait = [&](int) {
            f.waiter.onWait = nullptr;
            f.waiter.after(
                300, [&] { c.act(f.line); }, c.woke);
            f.waiter.after(300, [&] { test::typeKeys(f.door.keyboard, kF7); });
        };
        const std::int64_t start = f.clock.steadyMilliseconds();
        const auto end = helpers::endingOf([&] { readKey(f.door); });
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, 0);
        EXPECT_EQ(end->why, kTimeLimit);
        const bool cut = c.woke.lineHangUp || c.woke.wakeup;
        EXPECT_EQ(f.clock.steadyMilliseconds() - start, cut ? 300 : 1000);
        EXPECT_EQ(f.door.call.timeLimitMinutes, 0) << "the sysop's F7 was not acted on";
    }
}

TEST(ReadKeySignals, AStopSignalEndsTheWaitingCall) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        DoorFixture f;
        platform::SignalWakeup wakeup;
        ASSERT_TRUE(wakeup.installed());
        f.door.wakeup = &wakeup;
        startCall(f.door);
        f.waiter.after(3000, [signal] { std::raise(signal); });
        EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0) << signal;
        EXPECT_EQ(f.clock.steadyMilliseconds(), 3000);
    }
}

TEST(MinutesOnline, CountsWholeMinutesFromCallStartAcrossMidnight) {
    DoorFixture f({23, 58, 30, 99});
    startCall(f.door);
    f.door.call.timeLimitMinutes = 5;
    struct Step {
        int advanceMs;
        int online;
    };
    // From 23:58:30 (the hundredths do not count).
    const Step steps[] = {{59000, 0}, {1000, 1}, {60000, 2}, {61000, 3}, {120000, 5}};
    for (const Step& step : steps) {
        f.clock.advance(step.advanceMs);
        EXPECT_EQ(minutesOnline(f.door), step.online);
        EXPECT_EQ(minutesLeft(f.door), 5 - step.online);
    }
}

}  // namespace
}  // namespace zentar::door
