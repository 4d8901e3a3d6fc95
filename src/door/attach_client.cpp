/*
 * Relays bytes both ways between the local terminal and the door's socket, in one loop that sleeps
 * until a descriptor is ready or the wait runs out. The steps that can fail come first, each with
 * its own message and exit code 1, so no early return leaves a terminal in raw mode. Once the loop
 * is entered there is a single way out, which gives the terminal back before the closing line is
 * printed.
 */
#include "door/attach_client.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/console_socket.hpp"
#include "platform/console_terminal.hpp"
#include "platform/video_memory.hpp"
#include "platform/wait.hpp"
#include "platform/wakeup.hpp"
#include "support/file_access.hpp"

namespace zentar::door {

namespace {
// Nothing is timed here; a wait only needs some bound.
constexpr int kWaitMs = 60'000;
}  // namespace

std::optional<std::string> attachRequest(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view word = argv[1];
    // Nine is the length of "--attach=", so "--attach=/tmp/d" gives "/tmp/d" and a bare
    // "--attach=" gives an empty path.
    if (word.starts_with("--attach=")) return std::string(word.substr(9));
    // A missing path still counts as an attach request: the result holds an empty string, which
    // differs from nullopt.
    if (word == "--attach") return argc >= 3 ? std::string(argv[2]) : std::string();
    return std::nullopt;
}

int attachConsole(const std::string& path) {
    platform::ConsoleTerminal terminal(0, 1);
    if (!terminal.isTerminal()) {
        support::writeLineToStandardError("--attach needs a terminal to be the door's console.");
        return 1;
    }
    // A terminal that cannot tell its size is let through; one of 80 x 24 is turned away.
    if (const auto size = terminal.size();
        size && (size->columns < platform::kScreenColumns || size->rows < platform::kScreenRows)) {
        support::writeLineToStandardError(
            "The door's console needs a terminal of 80 x 25 or more; this one is " +
            std::to_string(size->columns) + " x " + std::to_string(size->rows) + ".");
        return 1;
    }
    const int fd = platform::connectConsoleSocket(path);
    if (fd < 0) {
        support::writeLineToStandardError("Cannot attach to the door's console at " + path + ": " +
                                          std::strerror(errno));
        return 1;
    }
    platform::ConsoleConnection door(fd);
    platform::SignalWakeup wakeup;
    if (!terminal.enterRawMode()) {
        support::writeLineToStandardError("Cannot put the terminal in raw mode.");
        return 1;
    }
    platform::SystemClock clock;
    platform::PollWaiter waiter(clock);
    bool detached = false;
    char buffer[4096];
    while (!door.closed() && !terminal.hungUp()) {
        // Leaving the loop on a stop signal lets the terminal be restored below.
        if (wakeup.installed() && wakeup.stopSignal() != 0) break;
        platform::WaitSources sources;
        sources.console = terminal.inputDescriptor();
        sources.line = door.descriptor();
        sources.wakeup = wakeup.installed() ? wakeup.descriptor() : -1;
        const platform::WaitResult result = waiter.wait(sources, kWaitMs);
        if (result.wakeup) wakeup.drain();
        // Both sides are read after every wait, whichever source ended it; the result is consulted
        // for the wakeup only.
        if (const std::size_t n = terminal.readAvailable(buffer, sizeof buffer); n > 0) {
            const std::string_view keys(buffer, n);
            const std::size_t detach = keys.find(kDetachKey);
            // Keys typed ahead of the detach key still reach the door, those after it are dropped:
            // "ab", Ctrl-], "c" sends "ab". Without a detach key the position is npos and substr
            // passes the whole buffer.
            door.write(keys.substr(0, detach));
            if (detach != std::string_view::npos) {
                detached = true;
                break;
            }
        }
        while (const std::size_t n = door.readAvailable(buffer, sizeof buffer)) {
            // A failed write leaves only this inner loop; the outer condition decides whether the
            // terminal is gone.
            if (!terminal.write(std::string_view(buffer, n))) break;
        }
    }
    terminal.restore();
    terminal.write(detached ? "\r\nDetached from the door's console.\r\n"
                            : "\r\nThe door's console was closed.\r\n");
    return 0;
}

}  // namespace zentar::door
