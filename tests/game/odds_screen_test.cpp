/*
 * Draws the odds screen and the error line into the fixture's screen, then reads back text and
 * colour attributes by column and row. The odds tests hand drawOdds two separate columns of
 * numbers, pays and turns, so they can come from a machine table or be filled by hand. Whole rows
 * are compared with their frame, which catches a number that pushes a border aside. The error line
 * is also checked as the exact bytes sent.
 */
#include "game/odds_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "game/error_line.hpp"
#include "game/machine_table.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

using OddsScreen = ScreenTest;

TEST_F(OddsScreen, HeadingsFrameAndTheDefaultTable) {
    const MachineTable table = defaultMachineTable();
    drawOdds(out, paysColumn(table), turnsColumn(table));

    EXPECT_EQ(cells(25, 57, 1), "All wins read from left to right!");
    EXPECT_EQ(attr(25, 1), 0x0C);
    EXPECT_EQ(cells(25, 36, 3), "Paying Combo");
    EXPECT_EQ(attr(25, 3), 0x07);
    EXPECT_EQ(cells(46, 49, 3), "Pays");
    EXPECT_EQ(attr(46, 3), 0x02);
    EXPECT_EQ(cells(55, 59, 3), "Turns");
    EXPECT_EQ(attr(55, 3), 0x03);

    EXPECT_EQ(cells(20, 61, 4), "┌─────────────────────┬──────────┬───────┐");
    EXPECT_EQ(cells(20, 61, 21), "└─────────────────────┴──────────┴───────┘");
    EXPECT_EQ(attr(20, 4), 0x01);
    EXPECT_EQ(attr(61, 21), 0x01);

    const struct {
        int row;
        const char* text;  // columns 20 to 61
    } rows[] = {
        {5, "│ One Cherry          │     1:1  │    0  │"},
        {9, "│ Five Cherries       │    15:1  │    2  │"},
        {14, "│ Bells               │    75:1  │    6  │"},
        {18, "│ Bar 7s              │   100:1  │   10  │"},
        {20, "│ Bars Across         │    25:1  │    3  │"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(cells(20, 61, r.row), r.text) << r.row;
    EXPECT_EQ(attr(22, 5), 0x0F);   // name
    EXPECT_EQ(attr(48, 5), 0x0A);   // pays
    EXPECT_EQ(attr(49, 5), 0x0F);   // ":1"
    EXPECT_EQ(attr(58, 5), 0x0B);   // turns
    EXPECT_EQ(attr(53, 12), 0x01);  // frame between the numbers

    EXPECT_EQ(cells(22, 59, 23), "Press <Any Key> to return to Main Menu");
    EXPECT_EQ(attr(22, 23), 0x0D);
    EXPECT_EQ(cursorRow(), 23);
    EXPECT_EQ(cursorColumn(), 60);
}

TEST_F(OddsScreen, NumbersAlignForUpToThreeDigits) {
    // The size of a number picks its first column: below 10 pays starts at 48, below 100 at 47,
    // otherwise at 46. The ":1" stays at columns 49 and 50, so 32767, written from 46, keeps only
    // "327" in view. Turns has no suffix and shows all five digits of 12345.
    const struct {
        std::int16_t pays;
        std::int16_t turns;
        const char* paysCells;   // columns 45 to 50
        const char* turnsCells;  // columns 55 to 61
    } cases[] = {
        {0, 0, "   0:1", "   0  │"},
        {9, 9, "   9:1", "   9  │"},
        {10, 10, "  10:1", "  10  │"},
        {99, 99, "  99:1", "  99  │"},
        {100, 100, " 100:1", " 100  │"},
        {999, 999, " 999:1", " 999  │"},
        {1000, 1000, " 100:1", " 1000 │"},  // ":1" covers the fourth digit of pays
        {32767, 12345, " 327:1", " 12345│"},
        {-5, -5, "   -:1", "   -5 │"},  // negatives count as below 10
    };
    for (const auto& c : cases) {
        // Index 0 is drawn on row 5, so index 6 lands on row 11, the row read below; the other
        // entries stay zero.
        ComboColumn pays{};
        ComboColumn turns{};
        pays[6] = c.pays;
        turns[6] = c.turns;
        drawOdds(out, pays, turns);
        EXPECT_EQ(cells(45, 50, 11), c.paysCells) << c.pays;
        EXPECT_EQ(cells(55, 61, 11), c.turnsCells) << c.turns;
        EXPECT_EQ(cells(22, 33, 11), "Three Lemons");
    }
}

using ErrorLine = ScreenTest;

TEST_F(ErrorLine, CentredOnRowTwentyInBlinkingWhiteOnRed) {
    showErrorLine(out, "You have no turns left");
    EXPECT_EQ(cells(30, 51, 20), "You have no turns left");
    EXPECT_TRUE(allAttr(30, 51, 20, 0xCF));
    EXPECT_EQ(attr(29, 20), 0x07);  // only the text itself is coloured
    EXPECT_EQ(door::textAttribute(console), 0x0F);
    // The text has 22 characters, and (80 - 22) / 2 = 29 blank columns before it give the start
    // column 30.
    EXPECT_EQ(sent(), "\x1b[0;5;1;37;41m\x1b[20;30HYou have no turns left\x1b[0;1;37;40m");
}

}  // namespace
}  // namespace zentar::game
