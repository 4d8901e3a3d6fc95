#pragma once
// Programming a serial device (a modem on /dev/ttyS0, a USB adapter) for the
// caller: raw 8N1 at the rate the divisor rule gives, CTS flow control, DTR and
// RTS raised while the door holds it, and at the end RTS lowered with DTR left
// raised (no hang-up on close), so that the modem keeps the call for the BBS.
// XON/XOFF is the door's own work, for every kind of line, so the kernel's is off.
// Every call goes through the system-call seam.

#include <termios.h>

#include <cstdint>
#include <optional>

namespace zentar::platform {

// The rate a speed programs, by the UART's divisor rule: 115200 divided by the
// speed with the remainder dropped is the divisor, and 115200 divided by the
// divisor is the rate, taken up to the nearest standard rate at or above it
// (33600 gives 38400, 14400 gives 19200). A speed above 115200 (divisor 0)
// takes the nearest standard rate at or above the speed itself, at most the
// highest the kernel names. Empty for a speed of 0 or less: the speed stays.
struct SerialRate {
    std::int32_t bitsPerSecond;
    speed_t code;  // the termios constant (B38400...)
};
std::optional<SerialRate> serialRateFor(std::int32_t speed);

// `modes` made raw 8N1 for a caller at `rate` (left as it is when empty): no
// parity, one stop bit, receiver on, CTS/RTS flow control, no kernel XON/XOFF, no
// hang-up on close. With `watchCarrier` the carrier-detect line is obeyed (the
// kernel hangs the line up when it drops); without it the modem lines are ignored.
void makeSerialModes(termios& modes, std::optional<SerialRate> rate, bool watchCarrier);

// The modem lines a device reports (TIOCM_* bits); empty when it reports none (a
// pseudo-terminal).
std::optional<int> modemLines(int fd);

// Raises DTR and RTS; false when the device has no modem lines.
bool raiseDtrAndRts(int fd);
// Lowers RTS and leaves DTR as it is.
void lowerRts(int fd);

}  // namespace zentar::platform
