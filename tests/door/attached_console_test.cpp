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

}  // namespace
}  // namespace zentar::door
