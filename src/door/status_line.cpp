// The sysop's status line on console rows 24 and 25, and the sysop's keys.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "door/chat.hpp"
#include "door/day_seconds.hpp"
#include "door/door.hpp"
#include "door/door_wait.hpp"
#include "door/dos_shell.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

namespace {

constexpr std::uint8_t kStatusAttribute = 0x70;  // black on light grey
constexpr int kMinutesPerKey = 5;

// `n` in decimal, right-aligned in three characters; a wider number takes the
// room it needs.
std::string rightAligned3(int n) {
    std::string text = std::to_string(n);
    if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
    return text;
}

// Writes the status line's texts straight into video memory, in its attribute.
// A text starts at its column of the status window, or, when that column lies
// outside the window, where the last one ended; it is cut at column 80, so a long
// name or a wide number never wraps or scrolls the two rows.
struct StatusPen {
    platform::VideoMemory& video;
    int column = 1;
    int row = 1;  // 1 or 2: screen row 24 or 25

    void put(int atColumn, int atRow, std::string_view text) {
        if (atColumn >= 1 && atColumn <= platform::kScreenColumns) {
            column = atColumn;
            row = atRow;
        }
        for (const char c : text) {
            if (column > platform::kScreenColumns) break;
            video.put(column++, platform::kStatusLineWindow.top + row - 1,
                      static_cast<std::uint8_t>(c), kStatusAttribute);
        }
    }
};

int centredColumn(int centre, std::size_t length) {
    return centre - static_cast<int>(length / 2);
}

void drawCallerPage(Door& door, StatusPen& pen) {
    const DoorCall& call = door.call;
    const int online = minutesOnline(door);
    pen.put(2, 1, call.userName + " ");
    pen.put(centredColumn(40, call.programTitle.size()), 1, call.programTitle);
    pen.put(66, 1, "Time On  : " + rightAligned3(online));
    pen.put(2, 2, "Security Level: " + std::to_string(call.securityLevel));
    pen.put(33, 2, "[HOME] For Help");
    const std::string speed =
        call.isRemote() ? "(" + std::to_string(call.baudRate) + ")" : std::string("(LOCAL)");
    pen.put(centredColumn(55, speed.size()), 2, speed);
    pen.put(66, 2, "Time Left :" + rightAligned3(call.timeLimitMinutes - online));
}

void changeTimeLimit(Door& door, int minutes) {
    const int limit = door.call.timeLimitMinutes + minutes;
    door.call.timeLimitMinutes = static_cast<std::int16_t>(
        std::clamp(limit, int{INT16_MIN}, int{INT16_MAX}));  // no wrap at the ends
    drawStatusLine(door, false);
}

// The sysop's keys, each in one place: what it does, whether it may act while a
// send is held (it touches only the console and the call, never the caller's
// line), and its entry on the help page (Home has none: the caller page names it).
struct SysopKey {
    std::uint8_t code;  // platform::extended_code
    bool consoleOnly;
    void (*act)(Door&);
    int helpColumn;  // 0: not on the help page
    int helpRow;
    std::string_view help;
};

namespace code = platform::extended_code;

constexpr SysopKey kSysopKeys[] = {
    {code::kF6, true, [](Door& door) { changeTimeLimit(door, -kMinutesPerKey); }, 2, 1,
     "[F6] Take 5 Minutes"},
    {code::kF7, true, [](Door& door) { changeTimeLimit(door, kMinutesPerKey); }, 2, 2,
     "[F7] Give 5 Minutes"},
    {code::kF9, true, [](Door&) { support::endProgram(0, "the sysop ended it (F9)"); }, 65, 1,
     "[F9] Quit Door"},
    {code::kHome, true,
     [](Door& door) {
         door.status.helpPageShown = !door.status.helpPageShown;
         drawStatusLine(door, true);
     },
     0, 0, ""},
    {code::kAltD, false, [](Door& door) { dropToDos(door); }, 30, 1, "[ALT]+[D] Drop To DOS"},
    {code::kF10, false,
     [](Door& door) {
         if (!door.chatActive) chatMode(door);
     },
     30, 2, "[F10] Chat Mode"},
};

// The table's entry for `key`; null for an ordinary key or one the door drops.
const SysopKey* sysopKey(const platform::BiosKey& key) {
    if (!key.isExtended()) return nullptr;
    for (const SysopKey& k : kSysopKeys) {
        if (k.code == key.extendedCode) return &k;
    }
    return nullptr;
}

void drawHelpPage(StatusPen& pen) {
    for (const SysopKey& k : kSysopKeys) {
        if (k.helpColumn != 0) pen.put(k.helpColumn, k.helpRow, k.help);
    }
}

}  // namespace

void hideCursor(Door& door) {
    platform::VideoMemory& video = door.console.video;
    if (!door.status.savedCursorVisible) door.status.savedCursorVisible = video.cursorVisible;
    video.cursorVisible = false;
}

void restoreCursor(Door& door) {
    platform::VideoMemory& video = door.console.video;
    if (!door.status.savedCursorVisible) door.status.savedCursorVisible = video.cursorVisible;
    video.cursorVisible = *door.status.savedCursorVisible;
}

void drawStatusLine(Door& door, bool clear) {
    hideCursor(door);
    platform::TextWindow& window = door.console.window;
    const platform::WindowRect doorWindow = window.window();
    const int column = window.column();
    const int row = window.row();
    const std::uint8_t attribute = window.attribute();

    window.setWindow(platform::kStatusLineWindow);
    window.setAttribute(kStatusAttribute);
    if (clear) window.clear();
    StatusPen pen{door.console.video};
    if (door.status.helpPageShown) {
        drawHelpPage(pen);
    } else {
        drawCallerPage(door, pen);
    }

    window.setWindow(doorWindow);
    window.moveTo(column, row);
    window.setAttribute(attribute);
    restoreCursor(door);
    door.status.drawnAt = wholeSeconds(door.clock.timeOfDay());
}

char readLocalKey(Door& door) {
    const std::optional<platform::BiosKey> key = door.keyboard.takeKey();
    if (!key) return 0;
    if (!key->isExtended()) return static_cast<char>(key->character);
    if (const SysopKey* k = sysopKey(*key)) k->act(door);
    return 0;  // a sysop key, or another special key, which is dropped
}

void serveSysopKeysInHeldSend(Door& door) {
    if (door.keyboard.hungUp()) door.loop.stopCheck();
    const auto consoleOnly = [](const platform::BiosKey& key) {
        const SysopKey* k = sysopKey(key);
        return k != nullptr && k->consoleOnly;
    };
    bool drawn = false;
    while (const std::optional<platform::BiosKey> key = door.keyboard.takeFirst(consoleOnly)) {
        sysopKey(*key)->act(door);
        drawn = true;
    }
    if (drawn && door.view != nullptr) door.view->refresh();
}

}  // namespace zentar::door
