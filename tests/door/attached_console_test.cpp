// A sysop's terminal attached to a headless door through its console socket,
// in-process: a real Unix socket, the door's wait on a manual clock.

#include "door/attached_console.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/door_test_support.hpp"
#include "door/door_wait.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

// Reads what the door sent until nothing more waits (the client's descriptor
// does not block).
void drain(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// The terminal goes away while the door is between two waits: the wait that
// follows must not block on it (a closed connection is no longer waited on, so
// nothing would wake the door before the minute's redraw), and the door is
// headless again, with the keys sent last still there to be read.
TEST(AttachedConsole, ATerminalThatGoesAwayIsLetGoBeforeTheNextWait) {
    struct Case {
        const char* name;
        std::string lastKeys;
    };
    const Case cases[] = {{"nothing typed", ""}, {"keys typed, then gone", "hi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorFixture f;
        helpers::TempDir dir;
        AttachedConsole attached(dir / "console.sock");
        ASSERT_EQ(attached.socket.outcome(), platform::ConsoleSocket::Outcome::listening);
        f.door.attached = &attached;
        const int client = platform::connectConsoleSocket(dir / "console.sock");
        ASSERT_GE(client, 0);
        serviceAttachedConsole(f.door, true);
        ASSERT_TRUE(consoleAttached(f.door));
        waitForInput(f.door, 1000);  // the whole console drawn on the terminal
        drain(client);

        if (!c.lastKeys.empty()) {
            ASSERT_EQ(::write(client, c.lastKeys.data(), c.lastKeys.size()),
                      static_cast<ssize_t>(c.lastKeys.size()));
        }
        ::close(client);
        waitForInput(f.door, 60'000);
        EXPECT_EQ(f.waiter.timeouts().back(), 0) << "the wait blocked on a closed terminal";
        EXPECT_FALSE(consoleAttached(f.door));
        EXPECT_EQ(f.door.view, nullptr);
        std::string keys;
        while (const auto key = f.door.keyboard.takeKey())
            keys += static_cast<char>(key->character);
        EXPECT_EQ(keys, c.lastKeys);
        f.door.attached = nullptr;
    }
}

// A sysop who attaches while a send to the caller is stalled (the caller stopped
// reading, or holds the output with XOFF) is shown the console at once and can
// end the call with F9, rather than waiting on the caller.
TEST(AttachedConsole, ATerminalThatAttachesWhileASendIsStalledIsDrawnAndServedAtOnce) {
    for (const bool xoff : {false, true}) {
        SCOPED_TRACE(xoff ? "the caller's XOFF" : "a line that takes nothing");
        RemoteDoorFixture f;
        startCall(f.door);
        f.door.call.userName = "ANN LEE";
        helpers::TempDir dir;
        AttachedConsole attached(dir / "console.sock");
        ASSERT_EQ(attached.socket.outcome(), platform::ConsoleSocket::Outcome::listening);
        f.door.attached = &attached;
        if (xoff) {
            f.line.type("\x13");
        } else {
            f.line.holdSends(true);
        }
        writeText(f.door.out, std::string(3000, '*'));
        int client = -1;
        std::string shown;
        f.waiter.after(
            5'000, [&] { client = platform::connectConsoleSocket(dir / "console.sock"); },
            platform::WaitResult{.listenerReady = true});
        f.waiter.after(6'000, [&] {
            char buffer[8192];
            ssize_t n;
            while ((n = ::read(client, buffer, sizeof buffer)) > 0)
                shown.append(buffer, static_cast<std::size_t>(n));
            ASSERT_EQ(::write(client, kF9, 5), 5);
        });
        f.waiter.after(
            6'000, [] {}, platform::WaitResult{.consoleReady = true});
        EXPECT_EQ(helpers::exitCodeOf([&] { flushOutput(f.door.out); }), 0);
        EXPECT_NE(shown.find("Time Left"), std::string::npos) << "drawn at once: " << shown;
        EXPECT_EQ(f.clock.steadyMilliseconds(), 6'000) << "F9 served at once";
        detachConsole(f.door);
        f.door.attached = nullptr;
        ::close(client);
    }
}

}  // namespace
}  // namespace zentar::door
