#pragma once
// The sysop's shell, opened with Alt-D while the door waits for a key (also
// during a chat). The caller is told the sysop has dropped to DOS and waits;
// the command processor (platform::commandProcessor: COMSPEC, SHELL or
// /bin/sh) runs with an empty command line on the console: the console
// terminal given back as it was before the door started while it runs, or, for
// an attached console, a pseudo-terminal relayed to it. The door then takes the
// terminal back, returns to its working directory and paints the game's screen
// again on both sides.
//
// Nothing of the caller's is read meanwhile: the bytes the caller types wait
// in the line (and in the bytes already received) and reach the game
// afterwards, in order. Neither the carrier nor a limit is watched: a caller's
// hang-up does not end the sysop's work, and is noticed when the shell returns.
// The door waits for the shell in its event loop, on the child's pidfd: a stop
// signal hangs up the shell's process group (EventLoop::endChild), gives both
// terminals back and ends the call. A command processor that cannot be run
// returns at once, without a message.

#include "door/door.hpp"

namespace zentar::door {

// REQUIRES: entered from readLocalKey. A working directory that cannot be
// entered again afterwards is a run-time I/O error (DOS error 3, path not
// found).
void dropToDos(Door& door);

}  // namespace zentar::door
