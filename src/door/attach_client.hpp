#pragma once
// `zentar-slots --attach PATH`: makes the terminal this runs in the console of
// the door listening at PATH (a door started with --console=PATH). The door's
// screen is read into a model of its own (platform/screen_mirror) and drawn
// from there, centred or cut to the terminal's size and drawn again when the
// terminal is resized; nothing the door sends reaches the terminal as it came.
// Every key is passed on, until Ctrl-] (detach: the door goes on without a
// console), the terminal closes, or the door lets go (it ended, or refused the
// connection with a line saying why). The door's screen is drawn on the
// terminal's alternate screen, so the terminal is given back as it was found:
// its mode, and what it showed before.
//
// `zentar-slots --attach DIR` with a directory of consoles (--console=DIR/)
// lists the doors in it, one line each, kept current; the sysop picks one with
// its node number or the arrow keys and Enter, and leaving that door's console
// returns to the list. `--attach DIR --list` prints the lines once and exits.
//
// The client trusts a socket only by the rules of platform::connectToDoor: a
// path nobody else could have put there, and a listener of its own user or root.

#include <optional>
#include <string>

#include "door/door_status.hpp"

namespace zentar::door {

// The key that detaches: Ctrl-] (GS, 1Dh), as a terminal sends it.
inline constexpr char kDetachKey = 0x1D;

struct AttachCommand {
    std::string path;
    bool listOnly = false;  // --list: print the doors' lines once
    friend bool operator==(const AttachCommand&, const AttachCommand&) = default;
};

// The command of an --attach PATH or --attach=PATH as the first option (and a
// --list after it); empty when the command line asks for something else.
std::optional<AttachCommand> attachRequest(int argc, char** argv);

// Runs the command; returns the program's exit code: 0 after a detach, once the
// door let go, or once the list is left; 1 when it could not attach or list (a
// line on standard error says why: no terminal, no door there, one that is not
// to be trusted).
int runAttachCommand(const AttachCommand& command);

// One door's line in the list (no line end): node, caller, minutes on and
// left, balance, what the caller is doing and whether a sysop is attached,
// in columns; the texts from the door shown as CP437 glyphs only.
std::string doorListLine(const DoorStatus& status);

}  // namespace zentar::door
