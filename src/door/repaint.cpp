/*
 * Copies the console's cells, cursor and colour into a SavedScreen and later replays them. The
 * replay uses the ordinary Output calls, so console and caller get the same steps. The snapshot is
 * only read.
 */
#include "door/repaint.hpp"

#include <string_view>

#include "door/screen_rect.hpp"
#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
// The last row sent stops two cells short: a glyph in the last cell of row 23
// would scroll the caller's screen.
constexpr int kRepaintRows = 23;
constexpr int kLastRowColumns = 78;
}  // namespace

SavedScreen saveScreen(Door& door) {
    SavedScreen saved;
    saved.column = door.console.window.column();
    saved.row = door.console.window.row();
    saved.foreground = foregroundColor(door.console);
    saved.background = backgroundColor(door.console);
    saved.cells =
        saveScreenRect(door.console.video, 1, 1, platform::kScreenColumns, platform::kScreenRows);
    return saved;
}

void repaintScreen(Door& door, const SavedScreen& saved) {
    Output& out = door.out;
    flushOutput(out);
    setColor(out, saved.foreground, saved.background);
    clearScreen(out);
    std::uint8_t lastSent = 0;
    // No cursor move comes between rows: after a full row of 80 cells the next character wraps to
    // the row below.
    for (int row = 1; row <= kRepaintRows; ++row) {
        const int columns = row == kRepaintRows ? kLastRowColumns : platform::kScreenColumns;
        for (int column = 1; column <= columns; ++column) {
            const std::size_t at = platform::VideoMemory::offset(column, row);
            // The last pair read, row 23 column 78, lies at 3674 and 3675 of 4000 bytes; a shorter
            // buffer ends the row here instead of being read past its end.
            if (at + 1 >= saved.cells.size()) break;
            const std::uint8_t attribute = saved.cells[at + 1];
            if (out.call.ansiEnabled && attribute != lastSent) {
                writeText(out, colorSequence(attribute));
                lastSent = attribute;
            }
            const char c = static_cast<char>(saved.cells[at]);
            writeText(out, std::string_view(&c, 1));
        }
    }
    setColor(out, saved.foreground, saved.background);
    // A tracked colour waits until something is drawn in it: the space sends it, the backspace
    // steps back over the space.
    writeText(out, " \b");
    gotoXY(out, saved.column, saved.row);
}

}  // namespace zentar::door
