#pragma once
// A sysop's console for a door, served on a Unix socket. With --console=PATH the
// door listens at PATH (with --console=DIR/ at DIR/nodeN.sock, N the drop file's
// node number or else the process id); `zentar-slots --attach PATH` run in any
// terminal connects, and while it stays connected that terminal is the door's
// console: the whole console view (the caller's screen and the status line) is
// drawn on it and kept current, and its keys go through the key decoder and are
// served first, sysop keys included. The DOS shell runs on a pseudo-terminal
// relayed to it. When it goes away the door runs headless again; the caller
// notices nothing.
//
// A connection first says what it wants, in one byte: kAttachRequest (be the
// console) or kStatusRequest (the door's status line, now and whenever it
// changes: see door_status.hpp). Until it does it waits among the pending
// connections, served at the door's waits like the socket itself.
//
// One sysop at a time: a second one gets one line saying the console is taken,
// and a connection from another user than the door's own (or root) one line
// saying it is refused; both are closed at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "platform/console_socket.hpp"
#include "platform/console_view.hpp"

namespace zentar::door {

inline constexpr std::string_view kConsoleTakenLine =
    "The door's console is taken: another sysop is attached.\r\n";
inline constexpr std::string_view kConsoleRefusedLine =
    "Refused: the door's console is for the door's own user only.\r\n";

inline constexpr char kAttachRequest = 'A';
inline constexpr char kStatusRequest = 'S';

// How many connections may wait to say what they want, and how many listing
// clients are kept; beyond that the oldest is closed.
inline constexpr std::size_t kMaxPendingConnections = 8;
inline constexpr std::size_t kMaxStatusWatchers = 8;

struct AttachedConsole {
    // Listens at `path` (see platform::ConsoleSocket for a file already there);
    // `node` is the number the door's status line gives.
    explicit AttachedConsole(const std::string& path, long nodeNumber = 0)
        : socket(path), node(nodeNumber) {}

    platform::ConsoleSocket socket;
    long node;
    // The sysop's terminal while one is attached, and the view drawn on it.
    std::unique_ptr<platform::ConsoleConnection> connection;
    std::optional<platform::ConsoleView> view;
    // Connections that have not said yet what they want, oldest first, and their
    // descriptors, for the wait.
    std::vector<std::unique_ptr<platform::ConsoleConnection>> pending;
    std::vector<int> pendingDescriptors;
    // Clients told the status line whenever it changes, and the line last told.
    std::vector<std::unique_ptr<platform::ConsoleConnection>> watchers;
    std::string statusSent;
};

// With --console given: makes the door's console socket (door.ownedAttached,
// door.attached), in the directory form once door.call.nodeNumber is read
// (the process id names it where the drop file gives no node). A
// path that cannot be used is one console line, and the door runs without a
// console.
void listenForConsole(Door& door);

// The socket path of a door on `node` in a console directory.
std::string nodeSocketPath(const std::string& directory, long node);

// The console path names a directory of sockets: it ends in "/" or names one.
bool isConsoleDirectory(const std::string& path);

// The door's status line as it stands now.
DoorStatus doorStatus(Door& door);

// Before and after every wait: lets go of a console whose terminal went away,
// takes (or refuses) a terminal that asks to attach when `listenerReady`,
// serves the pending connections that said what they want, and tells the
// listing clients a changed status. True when a console was let go or taken:
// the view has changed since the wait's refresh, so the wait must only look.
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
