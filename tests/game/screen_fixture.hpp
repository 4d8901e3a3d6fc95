#pragma once
// A remote call on a memory line with the console's door window, for the screen
// tests: what the screens draw is read back from the console's cells, what the
// caller receives from the line.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/console.hpp"
#include "door/door.hpp"
#include "door/door_call.hpp"
#include "door/output.hpp"
#include "platform/cp437.hpp"
#include "platform/line.hpp"
#include "platform/text_window.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"

namespace zentar::game {

class ScreenTest : public ::testing::Test {
  protected:
    ScreenTest() {
        door.attachLine(line);
        call.baudRate = 2400;
        call.programTitle = "Zentar Slot Machine v3.0";
        call.userName = "Ann Smith";
        call.firstName = "Ann";
        call.bbsName = "Night Owl";
        console.window.setWindow(platform::kDoorWindow);
        console.window.onBell = [this] { ++bells; };
    }

    // The cells from column `from` to `to` of `row`, as readable UTF-8.
    std::string cells(int from, int to, int row) const {
        std::string text;
        for (int column = from; column <= to; ++column)
            platform::appendCp437AsUtf8(text, console.video.character(column, row));
        return text;
    }
    // The cells of `row` from column `from` on, as many as `expected` has glyphs.
    std::string cellsLike(int from, int row, const std::string& expected) const {
        return cells(from, from + static_cast<int>(platform::utf8ToCp437(expected).size()) - 1,
                     row);
    }
    std::string glyph(int column, int row) const { return cells(column, column, row); }
    std::uint8_t attr(int column, int row) const { return console.video.attribute(column, row); }
    // True when every cell from `from` to `to` of `row` has attribute `a`.
    bool allAttr(int from, int to, int row, std::uint8_t a) const {
        for (int column = from; column <= to; ++column)
            if (attr(column, row) != a) return false;
        return true;
    }
    // What the caller has received: the output's line buffer is flushed first.
    const std::string& sent() {
        door::flushOutput(out);
        return line.sent();
    }
    void clearSent() {
        door::flushOutput(out);
        line.clearSent();
    }
    int cursorColumn() const { return console.window.column(); }
    int cursorRow() const { return console.window.row(); }

    // The door's own output, the one that has a caller's line.
    test::MemoryLine line;
    test::ManualClock clock;
    test::ManualWaiter waiter{clock};
    door::Door door{clock, waiter};
    door::DoorCall& call = door.call;
    door::Console& console = door.console;
    door::Output& out = door.out;
    int bells = 0;
};

}  // namespace zentar::game
