// A sysop's terminal attached to a headless door through its console socket,
// in-process: a real Unix socket, the door's wait on a manual clock.

#include "door/attached_console.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "door/door_test_support.hpp"
#include "door/door_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/vt_screen.hpp"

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

// A sysop's terminal attached to `door` through `attached`, listening at `path`:
// the client's descriptor (non-blocking), or -1 when it could not attach.
int attachTerminal(Door& door, AttachedConsole& attached, const std::string& path) {
    door.attached = &attached;
    const int client = platform::connectConsoleSocket(path);
    if (client < 0 || ::write(client, &kAttachRequest, 1) != 1) return -1;
    serviceAttachedConsole(door, true);
    return consoleAttached(door) ? client : -1;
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
        ASSERT_TRUE(attached.socket.status().ok()) << attached.socket.status().message();
        const int client = attachTerminal(f.door, attached, dir / "console.sock");
        ASSERT_GE(client, 0);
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

// Reads one line the door sent, waiting for it up to a bound.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

bool nothingWaits(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// A connection says what it wants before it is served, at the door's waits: a
// listing client is told the door's status at once and again only when it
// changes, and the sysop's console is still free meanwhile.
TEST(AttachedConsole, ConnectionsSayWhatTheyWantAndListersHearOfEveryChange) {
    DoorFixture f;
    helpers::TempDir dir;
    AttachedConsole attached(dir / "console.sock", 7);
    ASSERT_TRUE(attached.socket.status().ok()) << attached.socket.status().message();
    f.door.attached = &attached;
    f.door.call.userName = "Ann Lee";
    f.door.call.timeLimitMinutes = 30;
    startCall(f.door);
    f.door.activity = {"menu", 250};

    const int lister = platform::connectConsoleSocket(dir / "console.sock");
    ASSERT_GE(lister, 0);
    serviceAttachedConsole(f.door, true);
    ASSERT_EQ(attached.pendingDescriptors.size(), 1u) << "waited on until it says something";
    EXPECT_FALSE(consoleAttached(f.door));
    ASSERT_EQ(::write(lister, &kStatusRequest, 1), 1);
    waitForInput(f.door, 1000);
    EXPECT_TRUE(attached.pendingDescriptors.empty());
    EXPECT_EQ(readLine(lister), encodeDoorStatus({7, "Ann Lee", 0, 30, 250, "menu", false}));

    waitForInput(f.door, 1000);
    EXPECT_TRUE(nothingWaits(lister)) << "nothing changed, nothing said";

    f.door.activity = {"machine", 240};
    const int sysop = platform::connectConsoleSocket(dir / "console.sock");
    ASSERT_GE(sysop, 0);
    ASSERT_EQ(::write(sysop, &kAttachRequest, 1), 1);
    serviceAttachedConsole(f.door, true);
    EXPECT_TRUE(consoleAttached(f.door));
    EXPECT_EQ(readLine(lister), encodeDoorStatus({7, "Ann Lee", 0, 30, 240, "machine", true}));
    f.clock.advance(61'000);
    waitForInput(f.door, 1000);
    const auto later = decodeDoorStatus(readLine(lister));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->minutesOn, 1);
    EXPECT_EQ(later->minutesLeft, 29);
    // A chat is the door's own, whatever the game last said.
    f.door.chatActive = true;
    waitForInput(f.door, 1000);
    EXPECT_EQ(readLine(lister), encodeDoorStatus({7, "Ann Lee", 1, 29, 240, "chat", true}));
    f.door.chatActive = false;
    ::close(sysop);
    ::close(lister);
    waitForInput(f.door, 1000);
    EXPECT_FALSE(consoleAttached(f.door));
    f.door.attached = nullptr;
}

// The door's answers on its socket never wait outside its loop: a listing
// client that let its socket fill is let go at once, and the door goes on.
TEST(AttachedConsole, AListerWhoseSocketIsFullIsLetGoWithoutHoldingTheDoor) {
    DoorFixture f;
    helpers::TempDir dir;
    AttachedConsole attached(dir / "console.sock", 7);
    f.door.attached = &attached;
    startCall(f.door);
    const int lister = platform::connectConsoleSocket(dir / "console.sock");
    ASSERT_GE(lister, 0);
    ASSERT_EQ(::write(lister, &kStatusRequest, 1), 1);
    serviceAttachedConsole(f.door, true);
    waitForInput(f.door, 1000);
    ASSERT_EQ(attached.watchers.size(), 1u);
    const int doorEnd = attached.watchers.front()->descriptor();
    const std::string filler(4096, 'x');
    while (::send(doorEnd, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }

    f.door.activity = {"machine", 240};
    const auto started = std::chrono::steady_clock::now();
    waitForInput(f.door, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100))
        << "the door waited for the lister";
    EXPECT_TRUE(attached.watchers.empty());
    ::close(lister);
    f.door.attached = nullptr;
}

TEST(AttachedConsole, ConnectionsThatNeverSayAnythingAreBounded) {
    DoorFixture f;
    helpers::TempDir dir;
    AttachedConsole attached(dir / "console.sock");
    f.door.attached = &attached;
    std::vector<int> silent;
    for (std::size_t i = 0; i < kMaxPendingConnections + 3; ++i) {
        silent.push_back(platform::connectConsoleSocket(dir / "console.sock"));
        serviceAttachedConsole(f.door, true);
    }
    EXPECT_EQ(attached.pending.size(), kMaxPendingConnections);
    // The oldest were closed: the door's end of them is gone.
    char c;
    EXPECT_EQ(::read(silent.front(), &c, 1), 0);
    // A sysop who asks now is still served.
    const int sysop = platform::connectConsoleSocket(dir / "console.sock");
    ASSERT_EQ(::write(sysop, &kAttachRequest, 1), 1);
    serviceAttachedConsole(f.door, true);
    EXPECT_TRUE(consoleAttached(f.door));
    for (const int fd : silent)
        ::close(fd);
    ::close(sysop);
    detachConsole(f.door);
    f.door.attached = nullptr;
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
        ASSERT_TRUE(attached.socket.status().ok()) << attached.socket.status().message();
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
            5'000,
            [&] {
                client = platform::connectConsoleSocket(dir / "console.sock");
                ASSERT_EQ(::write(client, &kAttachRequest, 1), 1);
            },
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

// A sysop's terminal that stops reading (a stalled connection, a suspended
// client) does not hold the door: its waits go on at once while the console's
// bytes wait in the view, and once the terminal reads again it catches up with
// the screen as it stands.
TEST(AttachedConsole, ATerminalThatStopsReadingDoesNotHoldTheDoor) {
    DoorFixture f;
    helpers::TempDir dir;
    AttachedConsole attached(dir / "console.sock");
    const int client = attachTerminal(f.door, attached, dir / "console.sock");
    ASSERT_GE(client, 0);
    const int small = 4096;
    ::setsockopt(attached.connection->descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string received;
    const auto readAll = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(client, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
    };

    const auto started = std::chrono::steady_clock::now();
    for (int screen = 0; screen < 40; ++screen) {
        for (int row = 1; row <= 23; ++row) {
            f.door.console.window.moveTo(1, row);
            localWrite(f.door.console, std::string(79, static_cast<char>('A' + screen % 26)));
        }
        waitForInput(f.door, 1000);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "the door waited for the terminal";
    ASSERT_TRUE(f.door.view->hasUnsent()) << "the terminal took it all: nothing was held";
    EXPECT_TRUE(consoleAttached(f.door));

    for (int turn = 0; turn < 200 && f.door.view->hasUnsent(); ++turn) {
        readAll();
        waitForInput(f.door, 1000);
    }
    readAll();
    EXPECT_FALSE(f.door.view->hasUnsent());
    helpers::VtScreen emulator(80, 25);
    emulator.feed(received);
    EXPECT_EQ(emulator.rowText(10).substr(0, 79), std::string(79, 'A' + 39 % 26));
    ::close(client);
    detachConsole(f.door);
    f.door.attached = nullptr;
}

}  // namespace
}  // namespace zentar::door
