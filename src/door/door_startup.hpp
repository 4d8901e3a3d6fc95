#pragma once
// Pieces of the start-up that the port code shares.

#include <string_view>

#include "door/door.hpp"

namespace zentar::door {

// Two bells, `message` and a line end on the console, then the end of the program
// with exit code 0. Never returns.
[[noreturn]] void startupFailure(Door& door, std::string_view message);

// The data directory (the working directory) must keep the door's locks
// between processes (platform/lock_check.hpp): where it does not, a start-up
// failure with one line naming the directory and the reason.
void requireEnforcedLocks(Door& door);

// The local logon: "■ Local Logon", then "■ Please enter your name: " and a line
// read from the console keyboard (echoed; Backspace takes the last character back;
// at most 255 characters), repeated while the name is empty. Sets userName.
void localLogon(Door& door);

}  // namespace zentar::door
