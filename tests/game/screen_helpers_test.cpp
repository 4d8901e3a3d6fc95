/*
 * Checks the centring, box blanking and title banner helpers by what they leave in the console's
 * cells and what they send to the caller. The fixture ties one output to both, so a test draws
 * once and can then compare cells, attributes, cursor and bytes. Tests that turn ANSI off do so
 * before drawing, as text then has to be placed with blanks and line ends instead of cursor moves.
 */
#include "game/screen_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

using ScreenHelpers = ScreenTest;

// The expected columns follow 41 minus half the length, rounded down and held at 1 or more: 24
// characters give 41 - 12 = 29, while 100 would give -9 and so start at 1.
TEST_F(ScreenHelpers, WriteCenteredPlacesTheTextByItsWholeLength) {
    const struct {
        std::string text;
        int column;
    } cases[] = {
        {"ab", 40},
        {"abc", 40},
        {"Zentar Slot Machine v3.0", 29},
        {"\x1b[1mab", 38},  // the escape sequence counts in the length
        {std::string(80, 'x'), 1},
        {std::string(100, 'y'), 1},  // too long to centre: starts at the left edge
    };
    for (const auto& c : cases) {
        // Without the erase, the title in columns 29 to 52 would still fill column 37, where the
        // next case expects a blank.
        door::localWrite(console, "\x1b[2J");
        writeCentered(out, 5, c.text);
        const char first = c.text[0] == '\x1b' ? 'a' : c.text[0];
        EXPECT_EQ(console.video.character(c.column, 5), first) << c.text;
        if (c.column > 1) {
            EXPECT_EQ(console.video.character(c.column - 1, 5), ' ') << c.text;
        }
    }
}

TEST_F(ScreenHelpers, WriteCenteredWithAnsiLeavesTheCursorAfterTheText) {
    writeCentered(out, 7, "Hello");
    EXPECT_EQ(cells(39, 43, 7), "Hello");
    EXPECT_EQ(cursorColumn(), 44);
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(sent(), "\x1b[7;39HHello");
}

TEST_F(ScreenHelpers, WriteCenteredWithoutAnsiPadsWithBlanksAndEndsTheLine) {
    call.ansiEnabled = false;
    console.window.moveTo(1, 3);
    writeCentered(out, 20, "Hello");  // the row cannot be reached without ANSI
    EXPECT_EQ(cells(39, 43, 3), "Hello");
    EXPECT_EQ(cells(1, 38, 3), std::string(38, ' '));
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(sent(), std::string(38, ' ') + "Hello\r\n");
}

TEST_F(ScreenHelpers, WriteCenteredWithoutAnsiWritesALongTextUnpadded) {
    call.ansiEnabled = false;
    // 41 - 45 lies left of the screen, so no blanks go out first.
    writeCentered(out, 1, std::string(90, 'z'));
    EXPECT_EQ(sent(), std::string(90, 'z') + "\r\n");
}

class BlankBoxTest : public ScreenTest {
  protected:
    // Fills the cells with 'x' in 0x07, so that a blanked or recoloured cell stands out. Colour 15
    // on 1 gives the attribute 0x1F that the boxes should take.
    BlankBoxTest() {
        for (int row = 1; row <= 23; ++row)
            for (int column = 1; column <= 80; ++column)
                console.video.put(column, row, 'x', 0x07);
        door::setColor(out, 15, 1);
    }
};

TEST_F(BlankBoxTest, BlanksTheRectangleInTheCurrentColourOnly) {
    blankBox(out, 3, 2, 6, 4);
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(cells(2, 7, row), "x    x") << row;
        EXPECT_TRUE(allAttr(3, 6, row, 0x1F)) << row;
        EXPECT_EQ(attr(7, row), 0x07);
    }
    EXPECT_EQ(cells(1, 10, 1), std::string(10, 'x'));
    EXPECT_EQ(cells(1, 10, 5), std::string(10, 'x'));
    EXPECT_EQ(door::textAttribute(console), 0x1F);
}

TEST_F(BlankBoxTest, AOneCellBoxAndEmptyBoxes) {
    blankBox(out, 5, 5, 5, 5);
    EXPECT_EQ(cells(4, 6, 5), "x x");
    // Drops what the first box sent, so that the empty string below speaks for the two empty boxes
    // alone.
    clearSent();
    blankBox(out, 5, 6, 9, 5);  // bottom above top
    blankBox(out, 9, 6, 5, 6);  // right left of left
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(cells(1, 80, 6), std::string(80, 'x'));
}

TEST_F(BlankBoxTest, ARowIsAtMostSeventySevenBlanks) {
    blankBox(out, 1, 1, 80, 1);
    EXPECT_EQ(cells(1, 77, 1), std::string(77, ' '));
    EXPECT_EQ(cells(78, 80, 1), "xxx");
}

using TitleBanner = ScreenTest;

TEST_F(TitleBanner, ClearsToBlackAndCentresTheTitleOnRowOne) {
    // A coloured background and leftover text show that the banner clears in its own colour, not
    // the current one.
    door::setColor(out, 14, 1);
    door::writeText(out, "old text");
    drawTitleBanner(out);
    EXPECT_EQ(cells(29, 52, 1), "Zentar Slot Machine v3.0");
    EXPECT_TRUE(allAttr(29, 52, 1, 0x0B));
    EXPECT_EQ(cells(1, 28, 1), std::string(28, ' '));
    for (int row = 2; row <= 5; ++row)
        EXPECT_EQ(cells(1, 80, row), std::string(80, ' ')) << row;
    EXPECT_EQ(attr(1, 1), 0x00);  // cleared in black on black
    EXPECT_EQ(attr(80, 23), 0x00);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_EQ(door::textAttribute(console), 0x07);
}

TEST_F(TitleBanner, WithoutAnsiTheTitleLineAndFourEmptyLinesReachRowSix) {
    call.ansiEnabled = false;
    drawTitleBanner(out);
    EXPECT_EQ(cells(29, 52, 1), "Zentar Slot Machine v3.0");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_EQ(sent(), "\f" + std::string(28, ' ') + "Zentar Slot Machine v3.0\r\n\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace zentar::game
