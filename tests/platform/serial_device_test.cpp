// The serial line's programming: the divisor rule as a table, the modes read
// back from a pseudo-terminal (which keeps what a terminal device is set to),
// and the modem lines through the system-call seam (a pseudo-terminal has none).

#include "platform/serial_device.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/watched_pty.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {
namespace {

// A speed that is itself a standard rate stays as it is, one between two rates goes up to the next
// (14400 gives 19200, 1 gives 50), and 9000000 is held at the table's highest, 4000000. Zero and
// negative speeds give no rate at all, which is what a 0 in the second column stands for.
TEST(SerialRate, TheDivisorRuleGivesTheNearestStandardRateAtOrAbove) {
    struct Case {
        std::int32_t speed;
        std::int32_t rate;  // 0: the speed is left as it is
    };
    const Case cases[] = {
        {300, 300},       {1200, 1200},       {2400, 2400},       {9600, 9600},   {19200, 19200},
        {38400, 38400},   {57600, 57600},     {115200, 115200},   {33600, 38400}, {14400, 19200},
        {28800, 38400},   {7200, 9600},       {31200, 38400},     {110, 110},     {1, 50},
        {200000, 230400}, {4000000, 4000000}, {9000000, 4000000}, {0, 0},         {-2400, 0},
    };
    for (const Case& c : cases) {
        const std::optional<SerialRate> rate = serialRateFor(c.speed);
        if (c.rate == 0) {
            EXPECT_FALSE(rate) << c.speed;
            continue;
        }
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(rate) << c.speed;
        EXPECT_EQ(rate->bitsPerSecond, c.rate) << c.speed;
    }
    // The loop compares only the number. These two check the termios constant kept beside it, the
    // kind of value cfgetospeed reads back from a device.
    EXPECT_EQ(serialRateFor(33600)->code, static_cast<speed_t>(B38400));
    EXPECT_EQ(serialRateFor(2400)->code, static_cast<speed_t>(B2400));
}

// A pseudo-terminal whose slave the door opens by path, as --com1=/dev/pts/N.
// `watch` is a second open of the slave, for reading its modes at any time.
struct DevicePty : helpers::WatchedPty {
    // Starts the device at 9600 with hang-up on close. No test asks for 9600, so a speed that was
    // changed, left alone or given back can be told apart in modes().
    DevicePty() {
        termios t = modes();
        t.c_cflag |= HUPCL;  // as a BBS may leave it: hang up on close
        ::cfsetospeed(&t, B9600);
        ::cfsetispeed(&t, B9600);
        ::tcsetattr(watch, TCSANOW, &t);
    }
    // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void.
    std::unique_ptr<Line> open() const {
        std::unique_ptr<Line> line;
        const Status opened = openDescriptorLine(path, line);
        EXPECT_TRUE(opened.ok()) << opened.message();
        return line;
    }
};

TEST(SerialDevice, IsProgrammedRaw8N1AtTheRuleSpeedWithCtsAndNoHangUpOnClose) {
    DevicePty pty;
    const termios before = pty.modes();
    {
        // The inner block bounds the line's life: the modes are given back when it is destroyed,
        // so `after` has to be read outside the block.
        const std::unique_ptr<Line> line = pty.open();
        line->configure(33600);
        const termios t = pty.modes();
        EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
        EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u) << "no parity";
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u) << "one stop bit";
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u) << "CTS flow control";
        EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "DTR stays raised when the door closes";
        EXPECT_NE(t.c_cflag & CLOCAL, 0u) << "no carrier-detect line: the modem lines ignored";
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << "XON/XOFF is the door's, not the kernel's";
        // Without ICANON bytes arrive without waiting for the end of a line, without ECHO the
        // kernel sends none of them back, and without ISIG a Ctrl-C is an ordinary byte.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        // With OPOST on, the kernel could rewrite output, for instance LF into CR LF.
        EXPECT_EQ(t.c_oflag & OPOST, 0u);

        // serialRateFor(0) gives no rate, so the 38400 set by the call before has to remain.
        line->configure(0);
        const termios unchanged = pty.modes();
        EXPECT_EQ(::cfgetospeed(&unchanged), static_cast<speed_t>(B38400))
            << "speed 0 leaves the speed";
        line->configure(2400);
        const termios slower = pty.modes();
        EXPECT_EQ(::cfgetospeed(&slower), static_cast<speed_t>(B2400));
    }
    const termios after = pty.modes();
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600)) << "the speed given back";
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "given back without hang-up on close";
    // HUPCL is masked out of both sides because it is the one control flag meant to differ. The
    // others, CRTSCTS and CLOCAL among them, must be back as they were found.
    EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(HUPCL),
              before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

// The kernel's calls, except the modem lines: a device whose lines the test
// sets, and every change of them recorded.
class ModemLines final : public SystemCalls {
  public:
    // Without lines it fails with ENOTTY, as a device that has no modem lines does. Otherwise
    // TIOCMGET reads `lines` unrecorded, and any other request is recorded after its bits are set
    // or cleared; bits outside the argument keep their state.
    int ioctlInt(int fd, unsigned long request, int* argument) override {
        if (!hasLines) {
            errno = ENOTTY;
            return -1;
        }
        if (request == TIOCMGET) {
            *argument = lines;
            return 0;
        }
        if (request == TIOCMBIS) lines |= *argument;
        if (request == TIOCMBIC) lines &= ~*argument;
        changes.emplace_back(request, *argument);
        (void)fd;
        return 0;
    }
    bool hasLines = true;
    // Carrier detect and clear-to-send are up by default, as with a caller already connected.
    int lines = TIOCM_CD | TIOCM_CTS;
    // Request and bits, in the order they were made.
    std::vector<std::pair<unsigned long, int>> changes;
};

TEST(SerialDevice, DtrAndRtsAreRaisedWhileOpenAndOnlyRtsIsLoweredAtClose) {
    DevicePty pty;
    ModemLines modem;
    // Has to be in place before the open, so that the line's modem requests reach `modem` and not
    // the pseudo-terminal, which would refuse them.
    ScopedSystemCalls seam(modem);
    {
        const std::unique_ptr<Line> line = pty.open();
        line->configure(2400);
        // Both lines go up in a single request, and configure adds no second one.
        ASSERT_EQ(modem.changes.size(), 1u);
        EXPECT_EQ(modem.changes[0].first, static_cast<unsigned long>(TIOCMBIS));
        EXPECT_EQ(modem.changes[0].second, TIOCM_DTR | TIOCM_RTS);
        EXPECT_EQ(pty.modes().c_cflag & CLOCAL, 0u)
            << "a raised carrier-detect line is watched: the kernel hangs up when it drops";
        EXPECT_TRUE(line->carrier());
    }
    // The second change comes from the line's destruction at the end of the block above.
    ASSERT_EQ(modem.changes.size(), 2u);
    EXPECT_EQ(modem.changes[1].first, static_cast<unsigned long>(TIOCMBIC));
    EXPECT_EQ(modem.changes[1].second, TIOCM_RTS) << "DTR is left raised";
    EXPECT_NE(modem.lines & TIOCM_DTR, 0);
    EXPECT_EQ(modem.lines & TIOCM_RTS, 0);
}

// Whether the line counts is settled by its state at the start: a drop means a hang-up only if
// carrier detect was up then.
TEST(SerialDevice, TheCarrierIsTheCarrierDetectLineWhenTheDeviceReportsIt) {
    struct Case {
        const char* what;
        bool hasLines;
        int linesAtOpen;
        bool carrierAfterDrop;
    };
    const Case cases[] = {
        {"carrier detect raised at open: it counts", true, TIOCM_CD | TIOCM_CTS, false},
        {"never raised (an adapter without the line): ignored", true, TIOCM_CTS, true},
        {"no modem lines at all (a pseudo-terminal)", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevicePty pty;
        ModemLines modem;
        modem.hasLines = c.hasLines;
        modem.lines = c.linesAtOpen;
        ScopedSystemCalls seam(modem);
        const std::unique_ptr<Line> line = pty.open();
        line->configure(2400);
        EXPECT_TRUE(line->carrier());
        // Clears a bit that is set only in the first row, so the other two rows show that its
        // absence means nothing there.
        modem.lines &= ~TIOCM_CD;
        EXPECT_EQ(line->carrier(), c.carrierAfterDrop);
        // Asked after carrier(), which has just seen the drop; a negative descriptor is how a line
        // says there is nothing left to poll.
        EXPECT_EQ(line->pollDescriptor() >= 0, c.carrierAfterDrop) << "never polled again";
    }
}

TEST(SerialDevice, OnlyATerminalNamedByPathIsProgrammed) {
    // The same pseudo-terminal handed over as a descriptor is the BBS's: raw
    // while the door holds it, its speed and flow control left alone.
    DevicePty pty;
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::unique_ptr<Line> line;
    const Status opened = openDescriptorLine("fd:" + std::to_string(fd), line);
    ASSERT_TRUE(opened.ok()) << opened.message();
    // Has no effect on the speed here: the 9600 from DevicePty's constructor is still there below,
    // where a line opened by path would show 2400.
    line->configure(2400);
    const termios t = pty.modes();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_lflag & ICANON, 0u) << "raw all the same";
}

}  // namespace
}  // namespace zentar::platform
