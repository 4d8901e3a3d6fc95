#pragma once
// A sysop's console for a door that runs without one. With --console=PATH the
// door listens on a Unix socket at PATH; `zentar-slots --attach PATH` run in any
// terminal connects, and while it stays connected that terminal is the door's
// console: the whole console view (the caller's screen and the status line) is
// drawn on it and kept current, and its keys go through the key decoder and are
// served first, sysop keys included. The DOS shell runs on a pseudo-terminal
// relayed to it. When it goes away the door runs headless again; the caller
// notices nothing.
//
// One sysop at a time: a second connection gets one line saying the console is
// taken, and a connection from another user than the door's own (or root) one
// line saying it is refused; both are closed at once.

#include <memory>
#include <optional>
#include <string>

#include "door/door.hpp"
#include "platform/console_socket.hpp"
#include "platform/console_view.hpp"

namespace zentar::door {

inline constexpr std::string_view kConsoleTakenLine =
    "The door's console is taken: another sysop is attached.\r\n";
inline constexpr std::string_view kConsoleRefusedLine =
    "Refused: the door's console is for the door's own user only.\r\n";

struct AttachedConsole {
    // Listens at `path` (see platform::ConsoleSocket for a file already there).
    explicit AttachedConsole(const std::string& path) : socket(path) {}

    platform::ConsoleSocket socket;
    // The sysop's terminal while one is attached, and the view drawn on it.
    std::unique_ptr<platform::ConsoleConnection> connection;
    std::optional<platform::ConsoleView> view;
};

// Before and after every wait: lets go of a console whose terminal went away,
// and takes (or refuses) a terminal that asks to attach when `listenerReady`.
// True when a console was let go.
bool serviceAttachedConsole(Door& door, bool listenerReady);

// A terminal is attached to door.attached and has not gone away.
bool consoleAttached(const Door& door);

// Runs `program` on a pseudo-terminal relayed to the attached terminal until it
// ends (or the terminal goes away, which ends it and detaches).
// REQUIRES: consoleAttached(door).
void runOnAttachedConsole(Door& door, const std::string& program);

// Lets go of the attached terminal, if any: the door is headless again.
void detachConsole(Door& door);

}  // namespace zentar::door
