#pragma once
// The way back from chat and the DOS shell: the console screen as it was when
// the sysop left the game, kept, and later painted again on the console and on
// the caller's terminal alike.

#include <cstdint>
#include <vector>

#include "door/door.hpp"

namespace zentar::door {

// What a visit to chat or the shell keeps of the game's screen.
struct SavedScreen {
    int column = 1;  // the cursor, in the door window
    int row = 1;
    int foreground = 7;
    int background = 0;
    std::vector<std::uint8_t> cells;  // the whole screen, as saveScreenRect gives it
};

// The cursor, the colour and all 80 x 25 cells of the console now.
SavedScreen saveScreen(Door& door);

// Paints `saved` again on both sides: its colour set and the screen cleared
// (which redraws the status line) and the cursor homed, then the characters of rows 1 to 22 and
// columns 1 to 78 of row 23, each preceded by its colour sequence where the
// attribute differs from the last one sent (the first counts as 0; none at all
// with ANSI off); then the colour again, " \b", and the cursor moved back.
// The caller's bytes collected before are flushed first, so that the repaint
// leaves in one send when it fits the line buffer.
void repaintScreen(Door& door, const SavedScreen& saved);

}  // namespace zentar::door
