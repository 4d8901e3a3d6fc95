/*
 * Builds the door context, reads the command line and carries one call from start-up to the exit
 * code. The parser reports an unknown option in its result instead of stopping. runDoor settles
 * which terminal is the console, wires view, log and signals into a Door on its stack, then runs
 * start-up and the game in one try block. A normal return, a ProgramEnd and a standard exception
 * all lead to the same closing steps, so the console is given back in each case.
 */
#include "door/door.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "door/attached_console.hpp"
#include "door/door_log.hpp"
#include "door/door_wait.hpp"
#include "platform/cp437.hpp"
#include "platform/log_file.hpp"
#include "support/program_end.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

platform::Date FileRetryClock::today() {
    return door_.clock.today();
}

platform::TimeOfDay FileRetryClock::timeOfDay() {
    return door_.clock.timeOfDay();
}

std::int64_t FileRetryClock::steadyMilliseconds() {
    return door_.clock.steadyMilliseconds();
}

void FileRetryClock::pause(int milliseconds) {
    pauseBeforeRetry(door_, milliseconds);
}

bool FileRetryClock::isRealTime() const {
    return door_.clock.isRealTime();
}

// A line owned before is destroyed by the assignment, and out.line is moved on right after it. A
// null pointer leaves the door without a line.
void Door::attachLine(std::unique_ptr<platform::Line> line) {
    ownedLine = std::move(line);
    out.line = ownedLine.get();
}

void Door::attachLine(platform::Line& line) {
    // Destroys the owned line first, so `line` must not be the one the door already owns.
    ownedLine.reset();
    out.line = &line;
}

void Door::detachLine() {
    // Cleared before the line is destroyed, so that out.line does not point at a freed line.
    out.line = nullptr;
    ownedLine.reset();
}

// Members are built in the order door.hpp declares them, so fileClock exists before files takes
// it. It only stores the reference to this door, which is not yet complete here.
Door::Door(platform::Clock& doorClock, platform::Waiter& doorWaiter,
           platform::ConsoleTerminal* doorTerminal)
    : clock(doorClock),
      waiter(doorWaiter),
      fileClock(*this),
      files{fileClock},
      keyboard(doorClock, doorTerminal),
      terminal(doorTerminal) {
    files.localMessage = [this](std::string_view line) { consoleLine(*this, line); };
    out.ring = &received;
    out.loop = &loop;
}

// Defined here because destroying ownedAttached needs the full AttachedConsole type, which the
// header only declares.
Door::~Door() = default;

bool CommandLine::has(std::string_view option) const {
    return std::find(gameOptions.begin(), gameOptions.end(), option) != gameOptions.end();
}

// The kit's options are tried before the game's, so a game option of the same name would not reach
// gameOptions. When a value option is repeated, the last value stays.
CommandLine parseCommandLine(int argc, char** argv, std::span<const std::string_view> gameOptions) {
    CommandLine commandLine;
    // The options that take a value, written --name=VALUE or --name VALUE.
    const struct {
        std::string_view name;
        std::string CommandLine::*value;
    } valueOptions[] = {
        {"--line", &CommandLine::line},
        {"--console", &CommandLine::console},
        {"--drop", &CommandLine::dropPath},
        {"--log", &CommandLine::logPath},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        bool taken = false;
        bool valueMissing = false;
        for (const auto& option : valueOptions) {
            // With "--line=fd:3" the name has 6 characters, word[6] is '=' and the value is
            // "fd:3". "--lines" fails the '=' test and ends as unknown.
            if (word.size() > option.name.size() && word.starts_with(option.name) &&
                word[option.name.size()] == '=') {
                commandLine.*option.value = std::string(word.substr(option.name.size() + 1));
                taken = true;
            } else if (word == option.name) {
                taken = i + 1 < argc;
                valueMissing = !taken;
                // The next word is taken whatever it looks like: "--drop --utf8" makes "--utf8"
                // the path.
                if (taken) commandLine.*option.value = argv[++i];
            }
        }
        if (taken) continue;
        if (word == "--telnet" || word == "--telnet=negotiate") {
            commandLine.telnet = true;
            commandLine.telnetNegotiates = word != "--telnet";
            continue;
        }
        // The size test comes first: it keeps the indexes in range and demands a value.
        // "--com2=/dev/ttyS1" goes to comDevices[1]; a bare "--com2=" ends as unknown.
        if (word.size() > 7 && word.starts_with("--com") && word[5] >= '1' && word[5] <= '4' &&
            word[6] == '=') {
            commandLine.comDevices[word[5] - '1'] = std::string(word.substr(7));
            continue;
        }
        // Setting up on a Linux BBS.
        if (word == "--utf8") {
            commandLine.utf8 = true;
            continue;
        }
        if (word == "--names=real" || word == "--names=handle") {
            commandLine.names = word == "--names=real" ? NameChoice::real : NameChoice::handle;
            continue;
        }
        // Commands that run instead of a call.
        if (word == "--help" || word == "-h") {
            commandLine.helpWanted = true;
            continue;
        }
        if (word == "--version") {
            commandLine.versionWanted = true;
            continue;
        }
        if (std::find(gameOptions.begin(), gameOptions.end(), word) != gameOptions.end()) {
            commandLine.gameOptions.emplace_back(word);
            continue;
        }
        // A lone "-" or an empty word counts as positional.
        if (word.size() > 1 && word.front() == '-') {
            if (commandLine.unknownOption.empty()) {
                commandLine.unknownOption = std::string(word);
                // Belongs to the first unknown option only: "--bogus --line" leaves it false.
                commandLine.valueMissing = valueMissing;  // an option's value not given
            }
            continue;
        }
        commandLine.words.emplace_back(word);
    }
    return commandLine;
}

int runDoor(int argc, char** argv, const std::function<void(Door&)>& game) {
    return runDoor(parseCommandLine(argc, argv), game);
}

int runDoor(CommandLine commandLine, const std::function<void(Door&)>& game) {
    platform::SystemClock clock;
    platform::PollWaiter waiter(clock);

    // The console is the terminal the program runs in, unless the caller's line is
    // on standard input and output, or the console is served on a socket: then a
    // terminal the door was started on (some boards start doors on a hidden one)
    // is left as it is.
    platform::ConsoleTerminal terminal(0, 1);
    const bool consoleWanted =
        commandLine.line != "stdio" && commandLine.console.empty() && terminal.isTerminal();
    // If raw mode cannot be entered, the door runs headless: no terminal, no view.
    const bool raw = consoleWanted && terminal.enterRawMode();
    platform::SignalWakeup wakeup;

    Door door(clock, waiter, raw ? &terminal : nullptr);
    // The parameter is moved from here, so later code must read door.commandLine.
    door.commandLine = std::move(commandLine);
    door.wakeup = wakeup.installed() ? &wakeup : nullptr;
    std::optional<platform::ConsoleView> view;
    if (raw) {
        view.emplace(door.console.video, terminal.outputDescriptor());
        door.view = &*view;
        door.console.window.onBell = [&view] { view->bell(); };
    }
    // Both flags are set before the log is opened, because consoleLine needs them to report a log
    // that failed.
    door.echoToStandardError = door.view == nullptr;
    door.standardErrorIsCaller = door.commandLine.line == "stdio";
    // The log first, so that it has every line of the call; one that cannot be
    // opened is said where the lines would otherwise go, and the call goes on.
    platform::LogFile log;
    if (!door.commandLine.logPath.empty()) {
        if (const platform::Status opened = log.open(door.commandLine.logPath); opened.ok()) {
            door.log = &log;
        } else {
            consoleLine(door, std::string("■ No log at "_cp437) + door.commandLine.logPath + ": " +
                                  opened.message() + "; its lines go to the console.");
        }
    }

    int exitCode = 0;
    std::string why = "the caller left";
    try {
        initDoorCall(door);
        // Reached only when start-up succeeded, while the end line below is logged for a failed
        // start too.
        logLine(door, callStartText(door.call));
        game(door);
    } catch (const support::ProgramEnd& end) {
        exitCode = end.exitCode;
        why = end.why;
        // A run-time error's line replaces the reason, so console and log say the same.
        if (end.runTimeError != 0) {
            why = support::runTimeErrorLine(end);
            consoleLine(door, why);
        }
    } catch (const std::exception& failure) {
        // A fault of the program itself: the console is still given back.
        why = std::string("Internal error: ") + failure.what();
        consoleLine(door, why);
        exitCode = 1;
    }
    logLine(door, callEndText(door.call, why.empty() ? "ended" : why));
    doorExitRoutine(door);
    detachConsole(door);
    // The plain pointer is cleared before its owner frees the object.
    door.attached = nullptr;
    door.ownedAttached.reset();
    // The callback refers to the local view, which is destroyed before door because it is declared
    // later.
    door.console.window.onBell = nullptr;
    return exitCode;
}

}  // namespace zentar::door
