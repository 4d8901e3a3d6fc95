#pragma once
// The door's side of the caller's port: the line named with --line, or with
// --comN for the drop file's COM port n (a serial device, pseudo-terminal, socket,
// pipe or stdio, see platform/descriptor_line), with the telnet protocol on top
// of it when --telnet is given. The receive ring and XON/XOFF are in
// door/receive_ring, the sending with flow control in door/output.

#include <cstdint>

#include "door/door.hpp"

namespace zentar::door {

// Opens the caller's line: the one door.commandLine.line names, when given (it
// overrides the drop file's port), else the --comN device of the drop file's port.
// Each of these is a start-up failure (message, exit code 0), before any data
// file is touched:
//   - a line that cannot be opened, or a --line of a form not known;
//   - a line whose caller has gone already (a socket closed before the call);
//   - a remote call (baudRate not 0) with no line: on COM1 to COM4 without
//     --comN, or on a port outside 1 to 4, without --line. Without a line the
//     caller could never be reached.
void openPort(Door& door);

// Programs the open line for `speed` bits per second, 8N1 (0: the speed as it
// is). Only a serial device has anything to program (Line::configure).
void configurePort(Door& door, std::int32_t speed);

// Closes the line opened by openPort, flushing what is collected for it first;
// nothing when none is open.
void closePort(Door& door);

}  // namespace zentar::door
