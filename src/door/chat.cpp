#include "door/chat.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "door/attached_console.hpp"
#include "door/day_seconds.hpp"
#include "door/door_wait.hpp"
#include "door/repaint.hpp"
#include "door/screen_rect.hpp"
#include "platform/pc_colors.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

namespace {

constexpr int kSysopColour = pc::kWhite;
constexpr int kCallerColour = pc::kLightCyan;
constexpr int kMessageColour = pc::kLightMagenta;
constexpr int kEndPauseMs = 1000;
// The status line is redrawn once more than this many seconds have passed.
constexpr std::int32_t kMinuteSeconds = 60;
constexpr int kLastColumn = platform::kScreenColumns;

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kBackspace = 8;

void writeChar(Door& door, char c) {
    writeText(door.out, std::string_view(&c, 1));
}

// One key of either side. Returns true for the sysop's ESC, which ends the chat.
bool chatKey(Door& door, char c, bool fromSysop) {
    if (fromSysop && c == 0) return false;  // a sysop key, carried out already
    if (fromSysop && c == kEscape) return true;
    if (c == kEnter) {
        writeLine(door.out, "");
        writeLine(door.out, "");
    } else if (c == ' ' || c == kBackspace) {
        writeChar(door, c);
    } else {
        chatPutChar(door, c);
    }
    return false;
}

}  // namespace

void chatPutChar(Door& door, char c) {
    platform::TextWindow& window = door.console.window;
    if (window.column() != kLastColumn) {
        writeChar(door, c);
        return;
    }
    const int row = window.window().top + window.row() - 1;
    const std::vector<std::uint8_t> cells =
        saveScreenRect(door.console.video, 1, row, kLastColumn - 1, row);
    int blank = 0;  // the cell of the last blank; 0: none after cell 1
    for (int cell = kLastColumn - 1; cell > 1; --cell) {
        if (cells[static_cast<std::size_t>(cell - 1) * 2] == ' ') {
            blank = cell;
            break;
        }
    }
    if (blank == 0) {
        writeChar(door, c);
        return;
    }
    std::string word;
    for (int cell = blank + 1; cell <= kLastColumn - 1; ++cell) {
        word += static_cast<char>(cells[static_cast<std::size_t>(cell - 1) * 2]);
    }
    for (std::size_t i = 0; i < word.size(); ++i)
        writeText(door.out, "\b \b");
    writeLine(door.out, " ");
    for (const char w : word)
        writeChar(door, w);
    writeChar(door, c);
}

void chatMode(Door& door) {
    const bool remote = door.isRemote();
    door.chatActive = true;
    std::int32_t minuteStart = wholeSeconds(door.clock.timeOfDay());
    const SavedScreen saved = saveScreen(door);

    setColor(door.out, kMessageColour, pc::kBlack);
    writeLine(door.out, "");
    writeLine(door.out, "Chat mode entered..........");
    writeLine(door.out, "");

    // A sysop who attached from afar and went away can no longer end the chat:
    // it ends as if ESC had been pressed, so the caller is not left in it.
    const bool fromAttachedConsole = consoleAttached(door);
    for (bool ending = false; !ending;) {
        door.loop.stopCheck();  // a caller who hung up, a stop signal
        if (fromAttachedConsole && !consoleAttached(door)) break;
        const platform::TimeOfDay now = door.clock.timeOfDay();
        std::int32_t elapsed = secondsSince(minuteStart, wholeSeconds(now));
        if (elapsed > kMinuteSeconds) {
            drawStatusLine(door, false);
            minuteStart = wholeSeconds(now);
            elapsed = 0;
        }
        bool typed = false;
        if (door.keyboard.keyWaiting()) {
            typed = true;
            setColor(door.out, kSysopColour, pc::kBlack);
            ending = chatKey(door, readLocalKey(door), true);
            if (ending) break;
        }
        if (remote && remoteKeyWaiting(door)) {
            typed = true;
            setColor(door.out, kCallerColour, pc::kBlack);
            chatKey(door, readReceivedByte(door), false);
        }
        if (typed) continue;
        // Reading may have found the attached console gone; the wait would not
        // show it again. (A caller gone is the wait's to end the call for.)
        if (fromAttachedConsole && !consoleAttached(door)) break;
        // Sleep until the minute's redraw is due; a key, the caller or a signal
        // wakes the wait earlier.
        const std::int32_t redrawIn = std::max<std::int32_t>(1, kMinuteSeconds + 1 - elapsed);
        waitForInput(door, msUntilSecondsAhead(now, redrawIn));
    }

    door.chatActive = false;
    door.loop.chatEnded();  // the limits act again at readKey's next wait
    setColor(door.out, kMessageColour, pc::kBlack);
    writeLine(door.out, "");
    writeLine(door.out, "Chat mode ended..........");
    flushOutput(door.out);  // both sides read it during the pause
    refreshView(door);
    door.loop.pause(kEndPauseMs);
    repaintScreen(door, saved);
}

}  // namespace zentar::door
