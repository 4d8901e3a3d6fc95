/*
 * Turns a caller's speed into a termios rate, fills in the line modes for it, and reads or
 * switches the modem lines. The mode functions only change the structure they are given; the
 * modem-line functions act on the device at once, through the installed system calls.
 */
#include "platform/serial_device.hpp"

#include <sys/ioctl.h>

#include <iterator>

#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

constexpr std::int32_t kUartClock = 115200;

// Must stay in ascending order, because atOrAbove takes the first entry that is large enough.
constexpr SerialRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

SerialRate atOrAbove(std::int32_t bitsPerSecond) {
    for (const SerialRate& rate : kStandardRates) {
        if (rate.bitsPerSecond >= bitsPerSecond) return rate;
    }
    // A speed above the last entry gets that entry.
    return *std::prev(std::end(kStandardRates));
}

}  // namespace

std::optional<SerialRate> serialRateFor(std::int32_t speed) {
    if (speed <= 0) return std::nullopt;
    // The UART keeps the low 16 bits of the divisor; for speeds of 2 and up it
    // never has more.
    const std::int32_t divisor = (kUartClock / speed) & 0xFFFF;
    // Speeds above 115200 end here, which also keeps the next line from dividing by zero.
    if (divisor == 0) return atOrAbove(speed);
    // For 25000 the divisor is 4, which gives 28800 and so the 38400 entry.
    return atOrAbove(kUartClock / divisor);
}

void makeSerialModes(termios& modes, std::optional<SerialRate> rate, bool watchCarrier) {
    ::cfmakeraw(&modes);
    // cfmakeraw clears IXON but leaves IXOFF and IXANY as they were.
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL | CLOCAL);
    modes.c_cflag |= CS8 | CREAD | CRTSCTS;
    if (!watchCarrier) modes.c_cflag |= CLOCAL;
    // A blocking read returns as soon as one byte is there, with no timer.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (rate) {
        ::cfsetispeed(&modes, rate->code);
        ::cfsetospeed(&modes, rate->code);
    }
}

std::optional<int> modemLines(int fd) {
    int lines = 0;
    if (systemCalls().ioctlInt(fd, TIOCMGET, &lines) != 0) return std::nullopt;
    return lines;
}

bool raiseDtrAndRts(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // TIOCMBIS sets just the bits given and leaves the other lines alone.
    return systemCalls().ioctlInt(fd, TIOCMBIS, &lines) == 0;
}

void lowerRts(int fd) {
    int lines = TIOCM_RTS;
    systemCalls().ioctlInt(fd, TIOCMBIC, &lines);
}

}  // namespace zentar::platform
