// Sending to the caller with flow control: the caller's XOFF holds every byte
// until XON or any other byte, for as long as it takes; a line that takes
// nothing for 119 seconds loses what waits for it; a hang-up or a stop signal
// ends a held send at once. On a manual clock, with the line in memory.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "platform/line.hpp"
#include "platform/wakeup.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

struct RemoteCall : DoorFixture {
    RemoteCall() {
        door.out.line = &line;
        door.call.baudRate = 2400;
        startCall(door);
        flushOutput(door.out);
        line.clearSent();
    }
    platform::WaitResult lineReady() const {
        platform::WaitResult r;
        r.lineReady = true;
        return r;
    }
    platform::MemoryLine line;
};

const std::string kScreenful = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}();

TEST(LineSend, AfterXoffNothingIsSentUntilTheCallerLetsGo) {
    struct Case {
        const char* name;
        std::string release;   // what the caller sends to let go
        std::int64_t afterMs;  // when
        std::string keys;      // what the game reads afterwards
    };
    const Case cases[] = {
        {"XON", "\x11", 30'000, ""},
        {"any other byte, which is a key", "k", 30'000, "k"},
        {"XON after ten minutes: the pause has no time-out", "\x11", 600'000, ""},
        {"XOFF again, then XON", "\x13\x13\x11", 5'000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCall f;
        f.line.type("\x13");
        writeText(f.door.out, kScreenful);
        std::string sentBeforeRelease = "unset";
        f.waiter.after(
            c.afterMs,
            [&] {
                sentBeforeRelease = f.line.sent();
                f.line.type(c.release);
            },
            f.lineReady());
        flushOutput(f.door.out);
        EXPECT_EQ(sentBeforeRelease, "") << "none of the 2000 bytes went before the release";
        EXPECT_EQ(f.line.sent(), kScreenful) << "all of them after it, in order";
        EXPECT_EQ(f.clock.steadyMilliseconds(), c.afterMs);
        std::string keys;
        while (remoteKeyWaiting(f.door))
            keys += readReceivedByte(f.door);
        EXPECT_EQ(keys, c.keys) << "17 and 19 never reach the game";
    }
}

TEST(LineSend, XonAndXoffNeverReachTheGameAsKeys) {
    RemoteCall f;
    f.line.type(
        "a\x13"
        "b\x11"
        "c\x11\x13\x11"
        "d");
    std::string keys;
    for (int i = 0; i < 4; ++i)
        keys += readKey(f.door);
    EXPECT_EQ(keys, "abcd");
}

TEST(LineSend, AHangUpOrAStopSignalEndsAHeldSendAtOnce) {
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "a hang-up");
        RemoteCall f;
        platform::SignalWakeup wakeup;
        ASSERT_TRUE(wakeup.installed());
        f.door.wakeup = &wakeup;
        f.line.type("\x13");
        writeText(f.door.out, kScreenful);
        platform::WaitResult woke;
        woke.lineHangUp = !signal;
        woke.wakeup = signal;
        f.waiter.after(
            5'000,
            [&] {
                if (signal) {
                    std::raise(SIGTERM);
                } else {
                    f.line.dropCarrier();
                }
            },
            woke);
        EXPECT_EQ(endCode([&] { readKey(f.door); }), 0) << "the wait for a key ends the call";
        EXPECT_EQ(f.clock.steadyMilliseconds(), 5'000) << "at once";
        EXPECT_EQ(f.line.sent(), "");
        EXPECT_TRUE(f.door.out.lineBuffer.empty());
    }
}

TEST(LineSend, ALineThatTakesNothingFor119SecondsLosesWhatWaitsAndTheNextSendWaitsAfresh) {
    RemoteCall f;
    f.line.holdSends(true);
    writeText(f.door.out, "lost");
    flushOutput(f.door.out);
    EXPECT_EQ(f.clock.steadyMilliseconds(), kSendTimeoutMs);
    EXPECT_EQ(kSendTimeoutMs, 119'000);
    EXPECT_TRUE(f.door.out.lineBuffer.empty());
    for (const int waited : f.waiter.timeouts())
        EXPECT_LE(waited, 1000) << "short waits, so a hang-up is seen within one";

    // The next output waits its own 119 seconds: taken again after 118, all goes.
    writeText(f.door.out, "next");
    f.waiter.after(118'000, [&] { f.line.holdSends(false); });
    flushOutput(f.door.out);
    EXPECT_EQ(f.line.sent(), "next") << "the dropped bytes never come later";
    EXPECT_EQ(f.clock.steadyMilliseconds(), kSendTimeoutMs + 118'000);
}

TEST(LineSend, AnXoffBehindAFullRingDoesNotHoldTheDoorForGood) {
    // The ring holds 1023 unread bytes, so the caller's XON could never be read:
    // the pause is not kept, and the output goes.
    RemoteCall f;
    f.line.type(std::string(1023, 'x') + "\x13");
    EXPECT_TRUE(remoteKeyWaiting(f.door));
    EXPECT_EQ(ringRoom(f.door.received), 0u);
    writeText(f.door.out, "menu");
    flushOutput(f.door.out);
    EXPECT_EQ(f.line.sent(), "menu");
    EXPECT_EQ(f.clock.steadyMilliseconds(), 0) << "no wait";
}

}  // namespace
}  // namespace zentar::door
