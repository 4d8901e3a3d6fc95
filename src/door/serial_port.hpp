#pragma once
// The door's side of the caller's port. For now the line is one named with --line,
// or with --comN for the drop file's COM port n (a pseudo-terminal, socket, pipe,
// stdio or device, see platform/descriptor_line); the port is not programmed, since
// the serial driver with its speed rule, flow control and receive ring is still to
// come.

#include <cstdint>

#include "door/door.hpp"

namespace zentar::door {

// Opens the caller's line: the one door.commandLine.line names, when given (it
// overrides the drop file's port), else the --comN device of the drop file's port.
// A line that cannot be opened is a start-up failure (message, exit code 0), and so
// is a remote call on COM1 to COM4 with neither option: without a line the caller
// could never be reached.
void openPort(Door& door);

// Programs the open port for `speed` bits per second, 8N1. Does nothing yet: a
// descriptor line has no speed.
void configurePort(Door& door, std::int32_t speed);

// Closes the line opened by openPort, flushing what is collected for it first;
// nothing when none is open.
void closePort(Door& door);

}  // namespace zentar::door
