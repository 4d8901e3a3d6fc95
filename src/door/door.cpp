#include "door/door.hpp"

#include <exception>
#include <optional>
#include <string>

#include "door/attached_console.hpp"
#include "platform/cp437.hpp"
#include "support/program_end.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

Door::Door(platform::Clock& clock, platform::Waiter& waiter, platform::ConsoleTerminal* terminal)
    : clock(clock), waiter(waiter), files{clock}, keyboard(clock, terminal), terminal(terminal) {
    files.localMessage = [this](std::string_view line) { consoleLine(*this, line); };
    out.ring = &received;
    out.waiter = &waiter;
    out.clock = &clock;
    out.wakeup = &wakeup;
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine commandLine;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("--line=")) {
            commandLine.line = std::string(word.substr(7));
            continue;
        }
        if (word == "--line" && i + 1 < argc) {
            commandLine.line = argv[++i];
            continue;
        }
        if (word == "--telnet") {
            commandLine.telnet = true;
            continue;
        }
        if (word.starts_with("--console=")) {
            commandLine.console = std::string(word.substr(10));
            continue;
        }
        if (word == "--console" && i + 1 < argc) {
            commandLine.console = argv[++i];
            continue;
        }
        if (word.size() > 7 && word.starts_with("--com") && word[5] >= '1' && word[5] <= '4' &&
            word[6] == '=') {
            commandLine.comDevices[word[5] - '1'] = std::string(word.substr(7));
            continue;
        }
        commandLine.words.emplace_back(word);
    }
    return commandLine;
}

int runDoor(int argc, char** argv, const std::function<void(Door&)>& game) {
    platform::SystemClock clock;
    platform::PollWaiter waiter(clock);
    CommandLine commandLine = parseCommandLine(argc, argv);

    // The console is the terminal the program runs in, unless the caller's line is
    // on standard input and output.
    platform::ConsoleTerminal terminal(0, 1);
    const bool consoleWanted = commandLine.line != "stdio" && terminal.isTerminal();
    const bool raw = consoleWanted && terminal.enterRawMode();
    platform::SignalWakeup wakeup;

    Door door(clock, waiter, raw ? &terminal : nullptr);
    door.commandLine = std::move(commandLine);
    door.wakeup = wakeup.installed() ? &wakeup : nullptr;
    std::optional<platform::ConsoleView> view;
    if (raw) {
        view.emplace(door.console.video, terminal.outputDescriptor());
        door.view = &*view;
        door.console.window.onBell = [&view] { view->bell(); };
    }
    door.echoToStandardError = door.view == nullptr;
    // A door on a terminal has its console; only a headless one listens for one.
    std::optional<AttachedConsole> attached;
    if (!raw && !door.commandLine.console.empty()) {
        attached.emplace(door.commandLine.console);
        if (attached->socket.outcome() == platform::ConsoleSocket::Outcome::listening) {
            door.attached = &*attached;
        } else {
            consoleLine(door, std::string("■ No console at "_cp437) + door.commandLine.console +
                                  ": " + attached->socket.error() + "; the door runs without one.");
        }
    }

    int exitCode = 0;
    try {
        initDoorCall(door);
        game(door);
    } catch (const support::ProgramEnd& end) {
        exitCode = end.exitCode;
        if (end.runTimeError != 0) consoleLine(door, support::runTimeErrorLine(end));
    } catch (const std::exception& failure) {
        // A fault of the program itself: the console is still given back.
        consoleLine(door, std::string("Internal error: ") + failure.what());
        exitCode = 1;
    }
    doorExitRoutine(door);
    detachConsole(door);
    door.attached = nullptr;
    door.console.window.onBell = nullptr;
    return exitCode;
}

}  // namespace zentar::door
