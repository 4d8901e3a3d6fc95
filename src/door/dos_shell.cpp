#include "door/dos_shell.hpp"

#include <string>

#include "door/attached_console.hpp"
#include "door/door_wait.hpp"
#include "door/repaint.hpp"
#include "door/screen_rect.hpp"
#include "platform/dos_errors.hpp"
#include "platform/pc_colors.hpp"
#include "platform/process.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

namespace {

constexpr int kMessageColour = pc::kYellow;

// The console terminal given to `program` while it runs, and taken back, also
// when a stop signal ends the shell (the exit routine then draws on it).
void runOnConsoleTerminal(Door& door, const std::string& program) {
    platform::ConsoleTerminal& terminal = *door.terminal;
    refreshView(door);
    if (door.view != nullptr) door.view->restore();
    door.loop.drainView(kLineDrainWaitMs);  // the door's screen before the shell's
    terminal.restore(0);                    // its bytes went with the view's, in the loop
    {
        platform::TerminalJob job(program, terminal.inputDescriptor());
        door.loop.waitForChild(job);
    }
    terminal.enterRawMode();
    if (door.view != nullptr) {
        if (const auto size = terminal.size()) door.view->setSize(*size);
        door.view->invalidate();  // the shell wrote over it
    }
}

}  // namespace

void dropToDos(Door& door) {
    const SavedScreen saved = saveScreen(door);
    setColor(door.out, kMessageColour, pc::kBlack);
    writeLine(door.out, "");
    writeLine(door.out, "Your sysop has dropped to DOS.....");
    const std::string directory = platform::currentDirectory();

    platform::TextWindow& window = door.console.window;
    window.setAttribute(platform::kLightGreyOnBlack);
    window.clear();
    localWrite(door.console, "Type EXIT to return to the door.....\r\n");
    flushOutput(door.out);  // the caller reads the message while the shell runs

    const std::string program = platform::commandProcessor();
    if (door.terminal != nullptr) {
        runOnConsoleTerminal(door, program);
    } else if (consoleAttached(door)) {
        runOnAttachedConsole(door, program);
    }

    door.loop.keyTaken();  // the limits count afresh from the shell's end
    if (!platform::changeDirectory(directory)) {
        support::runTimeError(platform::kDosPathNotFound, directory);
    }
    // A stop signal that ended the shell ends the call, now that both terminals
    // are the door's again; so does a caller who hung up meanwhile. What the
    // caller typed before that is kept for the game.
    if (door.isRemote()) remoteKeyWaiting(door);
    door.loop.stopCheck();
    restoreScreenRect(door.console.video, 1, 1, platform::kScreenColumns, platform::kScreenRows,
                      saved.cells);
    window.moveTo(saved.column, saved.row);
    repaintScreen(door, saved);
}

}  // namespace zentar::door
