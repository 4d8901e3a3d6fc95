#pragma once
// Chat between the sysop and the caller, opened with F10 while the door waits
// for a key. Both type; each key is shown on both screens in the typist's colour
// (white for the sysop, light cyan for the caller) and words are wrapped at the
// right margin. Only the sysop's ESC ends it; the game's screen is then painted
// again on both sides and the door goes on waiting where it was.

#include "door/door.hpp"

namespace zentar::door {

// Runs a chat until the sysop presses ESC (REQUIRES: !door.chatActive). The
// status line is redrawn every minute; the carrier is tested on every pass (a
// caller who hangs up ends the call with 0), and neither the inactivity nor the
// time limit acts while it runs. The sysop keys act as in readKey (F10 does
// nothing, Alt-D opens the shell and comes back to the chat). A chat opened
// from an attached console ends as if by ESC when that console goes away. The
// wait between keys sleeps in door.waiter.
void chatMode(Door& door);

// Writes one chat character, wrapping the word it ends when the cursor stands
// in column 80: the unfinished word is erased with "\b \b", a line end follows,
// and the word is written again at the start of the next line, then `c`. A row
// with no blank after its first cell is left to wrap by itself.
void chatPutChar(Door& door, char c);

}  // namespace zentar::door
