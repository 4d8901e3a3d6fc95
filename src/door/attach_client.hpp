#pragma once
// `zentar-slots --attach PATH`: makes the terminal this runs in the console of
// the door listening at PATH (a door started headless with --console=PATH).
// The terminal is put in raw mode; what the door sends is shown, every key is
// passed on, until Ctrl-] (detach: the door goes on without a console), the
// terminal closes, or the door lets go (it ended, or refused the connection
// with a line saying why). The terminal is given back as it was.

#include <optional>
#include <string>

namespace zentar::door {

// The key that detaches: Ctrl-] (GS, 1Dh), as a terminal sends it.
inline constexpr char kDetachKey = 0x1D;

// The path of an --attach PATH or --attach=PATH as the first option; empty when
// the command line asks for something else.
std::optional<std::string> attachRequest(int argc, char** argv);

// Runs the attached console; returns the program's exit code: 0 after a detach
// or once the door let go, 1 when it could not attach (a line on standard error
// says why: no terminal, one smaller than the door's 80 x 25, or no door there).
int attachConsole(const std::string& path);

}  // namespace zentar::door
