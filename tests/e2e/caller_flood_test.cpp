// A caller who floods the line with keys while the sysop works at the console:
// the kit driver on a socket handed over as descriptor 3, a thread of the test
// sending keys as fast as the door takes them (and reading what it answers),
// the console read by libvterm.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "helpers/door_sys.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr const char* kDriver = ZENTAR_TOOLS_DIR "/door_kit_driver";
constexpr int kWaitMs = 10'000;

// Sends `fd` keys until told to stop, reading everything that comes back.
class Flood {
  public:
    explicit Flood(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    std::size_t sent() const { return sent_; }
    // The door has left keys unread: a send found the socket full.
    bool ahead() const { return ahead_; }

  private:
    void run() {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        const std::string keys(65536, 'x');
        char buffer[65536];
        while (!stop_) {
            // A write whenever the door has taken anything, so that keys always wait.
            const ssize_t n = ::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
            if (n > 0) sent_ += static_cast<std::size_t>(n);
            if (n < static_cast<ssize_t>(keys.size())) ahead_ = true;
            if (n < 0 && errno != EAGAIN) break;
            while (::read(fd_, buffer, sizeof buffer) > 0) {
            }
            pollfd p{fd_, POLLIN | POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> ahead_{false};
    std::thread thread_;
};

// The help page of the sysop's keys comes while the caller's keys keep coming:
// the caller's bytes are taken in slices between the console's turns, not all
// of them first.
TEST(CallerFlood, TheSysopsKeysAreServedWhileTheCallerFloodsTheLine) {
    TempDir dir;
    dir.write("door.cfg", "GAP\r\n" + dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
    dir.write("DOOR.SYS", doorSys("COM1:", "38400", "GR"));
    auto [doorEnd, callerEnd] = socketPair();
    PtyOptions o;
    o.arguments = {kDriver, dir.file("door.cfg").string(), "--line=fd:3"};
    o.inherited = {doorEnd};
    PtySession s(o);
    ::close(doorEnd);
    const VtScreen& screen = s.console();
    ASSERT_TRUE(s.waitForText("ready", kWaitMs)) << screen.screenText();
    {
        Flood flood(callerEnd);
        ASSERT_TRUE(s.waitUntilWatching([&] { return flood.ahead(); }, kWaitMs))
            << "the door kept up with the caller's keys";
        s.sendKeys("\x1b[H");  // Home
        ASSERT_TRUE(s.waitUntilWatching(
            [&] { return screen.findInRow(24, "[F6] Take 5 Minutes") == 2; }, kWaitMs))
            << screen.screenText();
        const std::size_t before = flood.sent();
        EXPECT_TRUE(s.waitUntilWatching([&] { return flood.sent() > before + 64 * 1024; }, kWaitMs))
            << "the caller's keys are still taken";
        s.sendKeys("\x1b[20~");  // F9
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << "F9 ended the call during the flood";
        EXPECT_EQ(status->exitCode, 0);
    }
    EXPECT_TRUE(s.consoleModeRestored());
    ::close(callerEnd);
}

}  // namespace
}  // namespace zentar::helpers
