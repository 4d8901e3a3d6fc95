#include "door/door_startup.hpp"

#include <string>

#include "door/attached_console.hpp"
#include "door/door_files.hpp"
#include "door/door_log.hpp"
#include "door/door_wait.hpp"
#include "door/serial_port.hpp"
#include "platform/cp437.hpp"
#include "platform/lock_check.hpp"
#include "platform/pc_colors.hpp"
#include "platform/process.hpp"
#include "support/program_end.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

namespace {

constexpr std::size_t kMaxNameLength = 255;
// How long one wait of the logon prompt lasts; nothing is timed there, so any
// bound does (a stop signal wakes it at once).
constexpr int kLogonWaitMs = 60'000;

// Reads one line from the console keyboard, echoing it on the console.
std::string readConsoleLine(Door& door) {
    std::string text;
    for (;;) {
        if (!door.keyboard.keyWaiting()) {
            // Headless, no key can ever come: a run started without a terminal,
            // and no console socket a sysop could attach through to type.
            if (door.keyboard.pollDescriptor() < 0 && door.keyboard.msUntilDeadline() < 0 &&
                door.attached == nullptr) {
                startupFailure(door, "■ ERROR: Local logon needs the console keyboard!"_cp437);
            }
            waitForInput(door, kLogonWaitMs);
            continue;
        }
        const platform::BiosKey key = *door.keyboard.takeKey();
        if (key.isExtended()) continue;
        const std::uint8_t c = key.character;
        if (c == '\r') break;
        if (c == '\b') {
            if (!text.empty()) {
                text.pop_back();
                localWrite(door.console, "\b \b");
            }
        } else if (c >= ' ' && text.size() < kMaxNameLength) {
            text += static_cast<char>(c);
            localWriteChar(door.console, static_cast<char>(c));
        }
    }
    localWrite(door.console, "\r\n");
    return text;
}

}  // namespace

void consoleLine(Door& door, std::string_view text) {
    localWrite(door.console, text);
    localWrite(door.console, "\r\n");
    if (door.log != nullptr) {
        logLine(door, text);
    } else if (door.echoToStandardError) {
        const bool cp437 = door.standardErrorIsCaller && !door.commandLine.utf8;
        support::writeLineToStandardError(cp437 ? std::string(text) : platform::cp437ToUtf8(text));
    }
}

void startupFailure(Door& door, std::string_view message) {
    localWrite(door.console, "\a\a");
    consoleLine(door, message);
    support::endProgram(0, "start-up failed");
}

void localLogon(Door& door) {
    consoleLine(door, "■ Local Logon"_cp437);
    do {
        localWrite(door.console, "■ Please enter your name: "_cp437);
        door.call.userName = readConsoleLine(door);
    } while (door.call.userName.empty());
}

void initDoorCall(Door& door) {
    initDoorCall(door, diskDoorConfigFiles());
}

void requireEnforcedLocks(Door& door) {
    const platform::Status locks = platform::checkLocksEnforced(".");
    if (locks.ok()) return;
    startupFailure(door, std::string("■ ERROR: The data directory "_cp437) +
                             platform::currentDirectory() +
                             " cannot be shared safely: " + locks.message() + "!");
}

void initDoorCall(Door& door, const DoorConfigFiles& files) {
    // The exit routine needs no installing: whatever ends the program unwinds to
    // runDoor, which runs it.
    requireEnforcedLocks(door);
    const DoorConfigResult config =
        readDoorConfig(door.commandLine.words, files, door.call, door.commandLine.dropPath,
                       door.commandLine.names);
    // Once the node is known, and before the local logon, which a sysop may
    // attach to type.
    listenForConsole(door);
    switch (config.outcome) {
        case DoorConfigResult::Outcome::failed:
            startupFailure(door, config.failure ? config.failure->message : std::string());
        case DoorConfigResult::Outcome::localLogonWanted:
            localLogon(door);
            break;
        case DoorConfigResult::Outcome::dropFileRead:
            if (!config.lockedSpeedLine.empty()) consoleLine(door, config.lockedSpeedLine);
            break;
    }
    door.call.firstName = firstName(door.call.userName);
    openPort(door);
    configurePort(door, door.call.lockedSpeed != 0 ? door.call.lockedSpeed : door.call.baudRate);
    startCall(door);
}

void startCall(Door& door) {
    const platform::TimeOfDay now = door.clock.timeOfDay();
    door.call.callStart = {
        static_cast<std::uint16_t>(now.hour), static_cast<std::uint16_t>(now.minute),
        static_cast<std::uint16_t>(now.second), static_cast<std::uint16_t>(now.hundredths)};
    platform::TextWindow& window = door.console.window;
    window.setAttribute(platform::kLightGreyOnBlack);
    window.setWindow(platform::kFullScreen);
    window.clear();
    window.setWindow(platform::kDoorWindow);
    door.out.redrawStatusLine = [&door] { drawStatusLine(door, false); };
    drawStatusLine(door, true);
    door.loop.callStarted();
}

void doorExitRoutine(Door& door) {
    if (door.exitRoutineDone) return;
    door.exitRoutineDone = true;
    door.out.ending = true;
    setColor(door.out, pc::kLightGrey, pc::kBlack);
    flushOutput(door.out);
    closePort(door);
    platform::TextWindow& window = door.console.window;
    window.setAttribute(platform::kLightGreyOnBlack);
    window.setWindow(platform::kStatusLineWindow);
    window.clear();
    door.console.video.cursorVisible = true;
    if (door.view != nullptr) {
        door.view->refresh();
        door.view->restore();
        // The last screen reaches the terminal before its mode is given back.
        door.loop.drainView(kLineDrainWaitMs);
    }
    // The view has sent the same bytes through the loop: the terminal's own
    // copy goes only as far as it takes them at once.
    if (door.terminal != nullptr) door.terminal->restore(0);
}

}  // namespace zentar::door
