/*
 * Checks how a TextWindow writes, wraps, scrolls, clears and moves within its rectangle of a
 * VideoMemory. The window takes and reports positions relative to its own top left corner, while
 * the cells and the cursor in the video memory count from the corner of the screen, and the tests
 * compare the two. The attribute set last colours the characters written and the cells blanked
 * after it. The fixture supplies a filled screen with the door's window on it, and the later tests
 * build windows of their own on a blank screen.
 */
#include "platform/text_window.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zentar::platform {
namespace {

// The door's window on a screen whose every cell holds 'x' in attribute 0x1E, so
// that any cell the window touches outside its rules shows.
class DoorWindow : public ::testing::Test {
  protected:
    DoorWindow() {
        for (int y = 1; y <= kScreenRows; ++y) {
            for (int x = 1; x <= kScreenColumns; ++x)
                video.put(x, y, 'x', 0x1E);
        }
        // Set after the fill, which goes straight to the video memory and so also reaches rows 24
        // and 25, below this window.
        window.setWindow(kDoorWindow);
    }

    // Reads screen columns `from` to `to`, both included, straight from the video memory, so it
    // also sees cells outside the window.
    std::string rowText(int row, int from = 1, int to = kScreenColumns) const {
        std::string s;
        for (int x = from; x <= to; ++x)
            s += static_cast<char>(video.character(x, row));
        return s;
    }

    void expectStatusRowsUntouched() const {
        EXPECT_EQ(rowText(24), std::string(80, 'x'));
        EXPECT_EQ(rowText(25), std::string(80, 'x'));
    }

    // Must stay declared before `window`, which is constructed from it: members are initialised in
    // the order of their declaration.
    VideoMemory video;
    TextWindow window{video};
};

TEST_F(DoorWindow, WritesInTheCurrentAttributeAndWrapsAtTheRightEdge) {
    window.setAttribute(0x4F);
    // Two cells are left on row 5, so a and b fill them and c opens row 6, leaving the cursor at
    // column 2.
    window.moveTo(79, 5);
    window.write("abc");
    EXPECT_EQ(video.character(79, 5), 'a');
    EXPECT_EQ(video.character(80, 5), 'b');
    EXPECT_EQ(video.character(1, 6), 'c');
    EXPECT_EQ(video.attribute(1, 6), 0x4F);
    EXPECT_EQ(window.column(), 2);
    EXPECT_EQ(window.row(), 6);
}

TEST_F(DoorWindow, TheLastCellWrapsAndScrollsAtOnce) {
    window.moveTo(1, 23);
    window.write("bottom row");
    // Changed after the text is written, so that the row scrolled in can be told from the old
    // cells by its colour.
    window.setAttribute(0x17);
    window.moveTo(80, 23);
    // The '!' lands in (80, 23) and the scroll that follows carries it up to row 22. The scroll
    // does not wait for another character.
    window.writeChar('!');
    // The row that held "bottom row" moved up; the new row is blank in 0x17.
    EXPECT_EQ(rowText(22, 1, 10), "bottom row");
    EXPECT_EQ(video.character(80, 22), '!');
    EXPECT_EQ(rowText(23), std::string(80, ' '));
    EXPECT_EQ(video.attribute(40, 23), 0x17);
    EXPECT_EQ(window.column(), 1);
    EXPECT_EQ(window.row(), 23);
    expectStatusRowsUntouched();
}

TEST_F(DoorWindow, LineFeedGoesDownWithoutReturningAndScrollsAtTheBottom) {
    window.moveTo(7, 22);
    window.writeChar('\n');
    EXPECT_EQ(window.column(), 7);
    EXPECT_EQ(window.row(), 23);
    // Marked only now, after the first line feed, which merely moved from row 22 to 23. The second
    // one has no row left below and must scroll.
    video.put(1, 1, 'T', 0x07);
    video.put(1, 2, 'S', 0x07);
    window.writeChar('\n');
    EXPECT_EQ(window.column(), 7);
    EXPECT_EQ(window.row(), 23);
    EXPECT_EQ(video.character(1, 1), 'S');  // row 1 scrolled off, row 2 came up
    EXPECT_EQ(rowText(23), std::string(80, ' '));
    expectStatusRowsUntouched();
}

TEST_F(DoorWindow, ControlBytesOtherThanBelBsCrLfAreGlyphs) {
    int bells = 0;
    window.onBell = [&bells] { ++bells; };
    window.moveTo(10, 4);
    // The length is given because the string ends in a NUL that counts as a character here. Four
    // glyphs from column 10 leave the cursor at 14.
    window.write(std::string("\x1b\t\f\0", 4));
    EXPECT_EQ(video.character(10, 4), 27);
    EXPECT_EQ(video.character(11, 4), 9);
    EXPECT_EQ(video.character(12, 4), 12);
    EXPECT_EQ(video.character(13, 4), 0);
    window.write("\a\a");
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(window.column(), 14);  // BEL neither draws nor moves
    EXPECT_EQ(video.character(14, 4), 'x');
    window.write("\b\b");
    EXPECT_EQ(window.column(), 12);
    window.write("\r");
    EXPECT_EQ(window.column(), 1);
    window.write("\b");
    EXPECT_EQ(window.column(), 1);  // not past the left edge
}

TEST_F(DoorWindow, MovesOutsideTheWindowAreIgnored) {
    window.moveTo(5, 6);
    // Each of the first four pairs is one step beyond one edge of the 80 by 23 window. A refused
    // move leaves the cursor where it was, without clamping it.
    for (auto [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 24}, {-3, 2}}) {
        EXPECT_FALSE(window.moveTo(column, row));
        EXPECT_EQ(window.column(), 5);
        EXPECT_EQ(window.row(), 6);
    }
    EXPECT_TRUE(window.moveTo(80, 23));
    EXPECT_EQ(video.cursorColumn, 80);
    EXPECT_EQ(video.cursorRow, 23);
}

TEST_F(DoorWindow, ClearingKeepsToTheWindow) {
    window.setAttribute(0x20);
    window.moveTo(75, 3);
    window.clearToEndOfLine();
    // Column 74 keeps its x, and the six cells from the cursor at 75 to the edge at 80 are blank.
    EXPECT_EQ(rowText(3, 74, 80), "x      ");
    EXPECT_EQ(video.attribute(80, 3), 0x20);
    EXPECT_EQ(window.column(), 75);
    window.clear();
    for (int y = 1; y <= 23; ++y)
        EXPECT_EQ(rowText(y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(video.attribute(1, 23), 0x20);
    EXPECT_EQ(window.column(), 1);
    EXPECT_EQ(window.row(), 1);
    expectStatusRowsUntouched();
}

TEST(TextWindow, ASmallWindowIsRelativeAndScrollsAlone) {
    VideoMemory video;
    TextWindow window(video);
    // Left, top, right and bottom, all included: ten columns by three rows. Setting a window also
    // puts the cursor in its top left corner.
    ASSERT_TRUE(window.setWindow(WindowRect{11, 5, 20, 7}));
    EXPECT_EQ(video.cursorColumn, 11);
    EXPECT_EQ(video.cursorRow, 5);
    video.put(10, 5, 'L', 0x07);
    video.put(21, 5, 'R', 0x07);
    // The j fills the last cell and scrolls at once, so the digits are lost, A to J rise to row 5
    // and a to j to row 6, and '!' starts row 7.
    window.write("0123456789ABCDEFGHIJabcdefghij!");  // 31 characters: one row too many
    EXPECT_EQ(video.character(11, 5), 'A');
    EXPECT_EQ(video.character(20, 6), 'j');
    EXPECT_EQ(video.character(11, 7), '!');
    EXPECT_EQ(video.character(10, 5), 'L');
    EXPECT_EQ(video.character(21, 5), 'R');
    EXPECT_EQ(window.column(), 2);
    EXPECT_EQ(window.row(), 3);
    window.write("\r");
    EXPECT_EQ(video.cursorColumn, 11);
    // Column 11 would be screen column 21, which exists, but the window is only ten wide.
    EXPECT_FALSE(window.moveTo(11, 1));
}

TEST(TextWindow, RefusesAWindowThatIsEmptyOrLeavesTheScreen) {
    VideoMemory video;
    TextWindow window(video);
    window.setWindow(kDoorWindow);
    window.moveTo(4, 4);
    // In turn: left of the screen, too wide, too low, right before left, and bottom before top. A
    // refusal must leave both the old window and the cursor as they were.
    for (const WindowRect bad :
         {WindowRect{0, 1, 80, 23}, WindowRect{1, 1, 81, 23}, WindowRect{1, 24, 80, 26},
          WindowRect{5, 1, 4, 23}, WindowRect{1, 9, 80, 8}}) {
        EXPECT_FALSE(window.setWindow(bad));
        EXPECT_EQ(window.window(), kDoorWindow);
        EXPECT_EQ(window.column(), 4);
    }
    EXPECT_TRUE(window.setWindow(kStatusLineWindow));
    EXPECT_EQ(video.cursorRow, 24);
    // Row 2 of a window whose top is screen row 24, so the text lands in row 25.
    window.moveTo(2, 2);
    window.write("status");
    EXPECT_EQ(video.character(2, 25), 's');
}

TEST(TextWindow, ACursorPutOutsideTheWindowIsBroughtBackBeforeWriting) {
    VideoMemory video;
    TextWindow window(video);
    window.setWindow(kDoorWindow);
    video.cursorRow = 25;  // e.g. a restored screen left it there
    video.cursorColumn = 3;
    // The row is clamped from 25 to 23, the last of the window. Column 3 already lies inside and
    // is kept.
    window.writeChar('k');
    EXPECT_EQ(video.character(3, 23), 'k');
    EXPECT_EQ(video.character(3, 25), ' ');
}

}  // namespace
}  // namespace zentar::platform
