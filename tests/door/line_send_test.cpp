// Sending to the caller with flow control: the caller's XOFF holds every byte
// until XON or any other byte, for as long as it takes; a line that takes
// nothing for 119 seconds loses what waits for it; a hang-up or a stop signal
// ends a held send at once. On a manual clock, with the line in memory, and once
// on a real socket.

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "helpers/sockets.hpp"
#include "helpers/system_call_wait.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/line.hpp"
#include "platform/wakeup.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

struct RemoteCall : RemoteDoorFixture {
    RemoteCall() {
        startCall(door);
        flushOutput(door.out);
        line.clearSent();
    }
    platform::WaitResult lineReady() const {
        platform::WaitResult r;
        r.lineReady = true;
        return r;
    }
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
        {"XON after two and a half minutes: the pause has no time-out of its own", "\x11", 150'000,
         ""},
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
        EXPECT_EQ(helpers::exitCodeOf([&] { readKey(f.door); }), 0)
            << "the wait for a key ends the call";
        EXPECT_EQ(f.clock.steadyMilliseconds(), 5'000) << "at once";
        EXPECT_EQ(f.line.sent(), "");
        EXPECT_TRUE(f.door.out.lineBuffer.empty());
    }
}

TEST(LineSend, ALineThatTakesNothingFor119SecondsLosesWhatWaitsAndTheNextSendWaitsAfresh) {
    RemoteCall f;
    f.line.holdSends(true);
    const std::uint32_t lost = f.door.out.caller.screensLost();
    writeText(f.door.out, "lost");
    flushOutput(f.door.out);
    EXPECT_EQ(f.clock.steadyMilliseconds(), kSendTimeoutMs);
    EXPECT_EQ(kSendTimeoutMs, 119'000);
    EXPECT_TRUE(f.door.out.lineBuffer.empty());
    EXPECT_EQ(f.door.out.caller.screensLost(), lost + 1) << "what the caller has is unknown";
    for (const int waited : f.waiter.timeouts())
        EXPECT_LE(waited, 1000) << "short waits, so a hang-up is seen within one";

    // The next output waits its own 119 seconds: taken again after 118, all goes.
    // (The game read a key of the caller's in between, or the inactivity limit
    // would end the call first.)
    f.door.loop.keyTaken();
    writeText(f.door.out, "next");
    f.waiter.after(118'000, [&] { f.line.holdSends(false); });
    flushOutput(f.door.out);
    EXPECT_EQ(f.line.sent(), "next") << "the dropped bytes never come later";
    EXPECT_EQ(f.clock.steadyMilliseconds(), kSendTimeoutMs + 118'000);
}

// A caller whose terminal sent XOFF and never sends XON: the limits that end
// the call (here the time limit, and the exit routine every ending runs) send
// their last bytes without waiting for it.
TEST(LineSend, AnEndingCallIsNotHeldByTheCallersXoff) {
    struct Case {
        const char* name;
        std::function<void(Door&)> end;
        std::string sent;  // part of what reaches the line
    };
    const Case cases[] = {
        {"the time limit",
         [](Door& door) {
             door.call.timeLimitMinutes = 0;
             readKey(door);
         },
         "Sorry, your time has expired!"},
        {"the exit routine",
         [](Door& door) {
             writeText(door.out, "last words");
             doorExitRoutine(door);
         },
         "last words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCall f;
        f.line.type("\x13");
        // An XON ten minutes on, which the ending must not wait for.
        f.waiter.after(
            600'000, [&] { f.line.type("\x11"); }, f.lineReady());
        helpers::exitCodeOf([&] { c.end(f.door); });
        EXPECT_NE(f.line.sent().find(c.sent), std::string::npos) << f.line.sent();
        EXPECT_LT(f.clock.steadyMilliseconds(), 600'000) << "held until the XON";
    }
}

// A caller who stopped reading when the call ends (the sysop's F9, a limit): the
// last bytes are given up after one wait, not after 119 seconds, so the node is
// free at once.
TEST(LineSend, AnEndingCallGivesUpOnALineThatTakesNothingAfterOneWait) {
    RemoteCall f;
    f.line.holdSends(true);
    writeText(f.door.out, "last words");
    doorExitRoutine(f.door);
    EXPECT_EQ(f.line.sent(), "");
    EXPECT_TRUE(f.door.out.lineBuffer.empty());
    EXPECT_EQ(f.clock.steadyMilliseconds(), kLineDrainWaitMs);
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

// The ways a send is held in the middle of a call: the caller's XOFF, and a
// line that takes nothing (a caller who stopped reading, CTS low). `release`
// lets go of it.
struct Hold {
    const char* name;
    std::function<void(test::MemoryLine&)> hold;
    std::function<void(test::MemoryLine&)> release;
};
const Hold kHolds[] = {
    {"the caller's XOFF", [](test::MemoryLine& l) { l.type("\x13"); },
     [](test::MemoryLine& l) { l.type("\x11"); }},
    {"a line that takes nothing", [](test::MemoryLine& l) { l.holdSends(true); },
     [](test::MemoryLine& l) { l.holdSends(false); }},
};

// The sysop's F9 ends a call whose send is held at once, not when the caller
// lets go or the send times out; typed text in front of it does not delay it.
TEST(LineSend, TheSysopsQuitEndsACallWhoseSendIsHeld) {
    for (const Hold& h : kHolds) {
        for (const std::string& keys : {std::string(kF9), "ab" + std::string(kF9)}) {
            SCOPED_TRACE(std::string(h.name) + ", keys " + keys.substr(0, 2));
            RemoteCall f;
            h.hold(f.line);
            writeText(f.door.out, kScreenful);
            test::typeKeys(f.door.keyboard, keys);
            f.waiter.after(
                600'000, [&] { h.release(f.line); }, f.lineReady());
            EXPECT_EQ(helpers::exitCodeOf([&] { flushOutput(f.door.out); }), 0);
            EXPECT_LE(f.clock.steadyMilliseconds(), kLineDrainWaitMs);
            EXPECT_EQ(f.line.sent(), "");
            // The held bytes stay for the exit routine, which gives them up.
            EXPECT_EQ(f.door.out.lineBuffer, kScreenful);
            doorExitRoutine(f.door);
            EXPECT_LE(f.clock.steadyMilliseconds(), 2 * kLineDrainWaitMs);
        }
    }
}

// F6, F7 and Home work while a send is held; what would write to the caller
// (typed text, F10's chat) waits in its order until the send has gone.
TEST(LineSend, TheSysopsTimeAndHelpKeysWorkWhileASendIsHeldAndTheRestWaits) {
    for (const Hold& h : kHolds) {
        SCOPED_TRACE(h.name);
        RemoteCall f;
        const int limit = f.door.call.timeLimitMinutes;
        h.hold(f.line);
        writeText(f.door.out, kScreenful);
        test::typeKeys(f.door.keyboard,
                       std::string("x") + kF7 + "\x1b[21~" + kF7 + kHome + kF6 + kF7);
        std::string sentBeforeRelease = "unset";
        bool limitRaised = false;
        bool helpShown = false;
        f.waiter.after(
            30'000,
            [&] {
                sentBeforeRelease = f.line.sent();
                limitRaised = f.door.call.timeLimitMinutes == limit + 10;
                helpShown = columnOf(f.door.console.video, 24, "[F9] Quit Door") != 0;
                h.release(f.line);
            },
            f.lineReady());
        flushOutput(f.door.out);
        EXPECT_EQ(sentBeforeRelease, "");
        EXPECT_TRUE(limitRaised) << "F7 twice and F6 once, while held";
        EXPECT_TRUE(helpShown) << "Home, while held";
        EXPECT_EQ(f.line.sent(), kScreenful);
        EXPECT_EQ(f.door.call.timeLimitMinutes, limit + 10);
        EXPECT_EQ(f.door.keyboard.takeKey(), platform::characterKey('x'));
        EXPECT_EQ(f.door.keyboard.takeKey(), platform::extendedKey(platform::extended_code::kF10));
        EXPECT_EQ(f.door.keyboard.takeKey(), std::nullopt);
    }
}

// A key the sysop types while the wait for a key flushes a held send is
// answered as soon as the send has gone, not at the next minute; so is a lone
// ESC, once its delay has run out.
TEST(LineSend, AConsoleKeyTypedWhileTheSendWasHeldIsReadAtOnce) {
    for (const Hold& h : kHolds) {
        for (const char key : {'x', '\x1b'}) {
            SCOPED_TRACE(std::string(h.name) + ", key " + std::to_string(key));
            RemoteCall f;
            h.hold(f.line);
            writeText(f.door.out, kScreenful);
            // Typed as the caller lets go: the flush's last look at the console
            // takes it, and the wait for a key must not sleep on it.
            f.waiter.after(
                10'000,
                [&] {
                    test::typeKeys(f.door.keyboard, std::string(1, key));
                    h.release(f.line);
                },
                f.lineReady());
            EXPECT_EQ(readKey(f.door), key);
            EXPECT_LT(f.clock.steadyMilliseconds(), 12'000);
        }
    }
}

// A caller who sends XOFF and walks away is ended by the limits as at a key
// wait: the inactivity limit counting from the caller's last key, the time limit
// from the clock, with the same message (sent past the XOFF) and exit. The
// status line's minute goes on on the console meanwhile.
TEST(LineSend, TheLimitsEndACallWhoseCallerHoldsTheOutputAndLeaves) {
    struct Case {
        const char* name;
        int timeLimitMinutes;
        std::int64_t lastKeyMs;  // when the game took the caller's last key
        std::int64_t endsAtMs;
        const char* message;
    };
    const Case cases[] = {
        {"the inactivity limit, from the caller's last key", 60, 20'000, 20'000 + 183'000,
         "Keyboard input time has expired!"},
        {"the time limit", 2, 0, 120'000, "Sorry, your time has expired!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCall f;
        f.door.call.timeLimitMinutes = static_cast<std::int16_t>(c.timeLimitMinutes);
        drawStatusLine(f.door, false);
        f.clock.advance(c.lastKeyMs);
        f.door.loop.keyTaken();
        f.line.type("\x13");
        writeText(f.door.out, kScreenful);
        // An XON long after the limits, which must not be waited for.
        f.waiter.after(
            3'600'000, [&] { f.line.type("\x11"); }, f.lineReady());
        // Minute by minute, what the console's status line shows of the time left.
        std::vector<int> timeLeftShown;
        for (std::int64_t at = 61'500; at < c.endsAtMs; at += 61'000) {
            f.waiter.at(at, [&] {
                const std::string row = rowText(f.door.console.video, 25);
                timeLeftShown.push_back(std::stoi(row.substr(row.find("Time Left :") + 11, 3)));
            });
        }
        EXPECT_EQ(helpers::exitCodeOf([&] { flushOutput(f.door.out); }), 0);
        // The message's pause of a second comes after it.
        EXPECT_EQ(f.clock.steadyMilliseconds(), c.endsAtMs + 1000);
        EXPECT_EQ(f.line.sent().substr(0, kScreenful.size()), kScreenful)
            << "the held bytes go first, then the message";
        EXPECT_NE(f.line.sent().find(c.message), std::string::npos) << f.line.sent();
        bool onConsole = false;
        for (int row = 1; row <= 23; ++row)
            onConsole |= columnOf(f.door.console.video, row, c.message) != 0;
        EXPECT_TRUE(onConsole);
        ASSERT_FALSE(timeLeftShown.empty());
        for (std::size_t i = 0; i < timeLeftShown.size(); ++i) {
            EXPECT_EQ(timeLeftShown[i], c.timeLimitMinutes - 1 - static_cast<int>(i))
                << "minute " << i + 1;
        }
    }
}

// A remote call on a real socket pair, on the real clock, the door's end as its
// line (`line` is null, with `opened` saying why, when it could not be opened).
// The caller's end is the test's to close.
struct SocketCall {
    explicit SocketCall(std::optional<int> bufferBytes = std::nullopt) {
        const std::pair<int, int> ends =
            bufferBytes ? helpers::socketPair(*bufferBytes) : helpers::socketPair();
        callerEnd = ends.second;
        opened = platform::openDescriptorLine("fd:" + std::to_string(ends.first), line);
        if (line != nullptr) helpers::attachCaller(door, *line, 38400);
    }

    platform::SystemClock clock;
    platform::PollWaiter waiter{clock};
    Door door{clock, waiter};
    platform::Status opened;
    std::unique_ptr<platform::Line> line;
    int callerEnd = -1;
};

// A flush left by F9 after the line took part of it keeps only what was not
// sent, so that the exit routine does not send the caller anything twice.
TEST(LineSend, AQuitDuringAPartlySentFlushKeepsOnlyTheUnsentBytes) {
    SocketCall call(4096);
    ASSERT_NE(call.line, nullptr) << call.opened.message();
    Door& door = call.door;
    const int callerEnd = call.callerEnd;
    std::string text;
    while (text.size() < 64 * 1024)
        text += kScreenful;
    door.out.lineBuffer = text;  // more than the socket holds
    test::typeKeys(door.keyboard, kF9);
    EXPECT_EQ(helpers::exitCodeOf([&] { flushOutput(door.out); }), 0);
    std::string got;
    pollfd p{callerEnd, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(callerEnd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_GT(got.size(), 0u);
    ASSERT_LT(got.size(), text.size()) << "the socket took it all: nothing was held";
    EXPECT_EQ(got + door.out.lineBuffer, text);
    ::close(callerEnd);
}

TEST(LineSend, OnARealSocketXoffHoldsTheBytesInTheDoorUntilXon) {
    SocketCall call;
    ASSERT_NE(call.line, nullptr) << call.opened.message();
    Door& door = call.door;
    const int callerEnd = call.callerEnd;
    ASSERT_EQ(::write(callerEnd, "\x13", 1), 1);
    writeText(door.out, kScreenful);
    std::atomic<pid_t> flusherTid{0};
    std::thread flusher([&] {
        flusherTid = ::gettid();
        flushOutput(door.out);
    });

    auto readFor = [&](int ms) {
        std::string got;
        pollfd p{callerEnd, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(callerEnd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
            if (got.size() >= kScreenful.size()) break;
        }
        return got;
    };
    // Once the flush has taken the XOFF and waits in poll, nothing of the screen
    // is in the socket: the door holds it all until XON.
    while (flusherTid == 0)
        std::this_thread::yield();
    ASSERT_TRUE(helpers::waitForSystemCall(::getpid(), flusherTid, SYS_poll, std::nullopt, 10'000));
    EXPECT_EQ(readFor(0), "") << "nothing while XOFF holds";
    ASSERT_EQ(::write(callerEnd, "\x11", 1), 1);
    EXPECT_EQ(readFor(2000), kScreenful) << "everything after XON";
    flusher.join();
    EXPECT_FALSE(remoteKeyWaiting(door)) << "neither XOFF nor XON is a key";
    ::close(callerEnd);
}

}  // namespace
}  // namespace zentar::door
