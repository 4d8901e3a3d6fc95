// What a BBS does to free a node, TERM, HUP or INT to the door, ends it within a
// second wherever it waits: the kit driver with its caller on a socket handed
// over as descriptor 3, its console in a pseudo-terminal read by libvterm.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "helpers/door_sys.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr const char* kDriver = ZENTAR_TOOLS_DIR "/door_kit_driver";
constexpr int kWaitMs = 10'000;

// Reads what the caller's end has now, without waiting.
std::string readNow(int fd) {
    std::string got;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(StopSignal, EndsTheDoorWithinASecondWhereverItWaits) {
    struct Case {
        const char* name;
        // Brings the door into its wait; true once it is there.
        std::function<bool(PtySession&, int callerEnd)> enter;
    };
    const Case cases[] = {
        {"a key wait", [](PtySession&, int) { return true; }},
        {"a chat",
         [](PtySession& s, int) {
             s.sendKeys("\x1b[21~");  // F10
             return s.waitForText("Chat mode entered", kWaitMs);
         }},
        {"a send the caller holds with XOFF",
         [](PtySession& s, int callerEnd) {
             EXPECT_EQ(::write(callerEnd, "\x13", 1), 1);
             s.sendKeys("x");  // the driver answers the sysop's key to both sides
             const bool shown = s.waitForText("key 120", kWaitMs);
             return shown && readNow(callerEnd).find("key 120") == std::string::npos;
         }},
        {"a send to a caller who stopped reading",
         [](PtySession& s, int callerEnd) {
             readNow(callerEnd);
             // Each key answers the caller with a line; the small socket fills.
             s.sendKeys(std::string(2000, 'x'));
             return s.waitUntil([&] { return s.console().findRow("key 120") != 0; }, kWaitMs);
         }},
    };
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            TempDir dir;
            dir.write("door.cfg",
                      "GAP\r\n" + dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
            dir.write("DOOR.SYS", doorSys("COM1:", "38400", "GR"));
            const std::pair<int, int> ends = socketPair(4096);
            PtyOptions o;
            o.arguments = {kDriver, dir.file("door.cfg").string(), "--line=fd:3"};
            o.inherited = {ends.first};
            PtySession s(o);
            ::close(ends.first);
            ASSERT_TRUE(s.waitForText("ready", kWaitMs)) << s.console().screenText();
            ASSERT_TRUE(c.enter(s, ends.second)) << s.console().screenText();
            s.sendSignal(signal);
            const auto status = s.waitForExit(1000);
            ASSERT_TRUE(status) << "still running a second after the signal";
            EXPECT_EQ(status->exitCode, 0);
            EXPECT_TRUE(s.consoleModeRestored());
            ::close(ends.second);
        }
    }
}

}  // namespace
}  // namespace zentar::helpers
