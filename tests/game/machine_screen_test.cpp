/*
 * Draws the slot machine screen onto a test console and reads glyphs, colours and cursor back, so
 * that the layout is fixed cell by cell. The fixture draws the whole cabinet first; the later
 * tests then lay a status panel, a sound indicator or a message over it without clearing in
 * between. Values are therefore checked together with their trailing blanks and the cells beside
 * them, as each draw has to wipe the one before without spoiling its neighbours.
 */
#include "game/machine_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "records/player_record.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

class MachineScreen : public ScreenTest {
  protected:
    MachineScreen() { drawMachineScreen(out); }

    // The status panel's six fields as the caller reads them.
    struct Panel {
        // panel() fills these by position, so both orders must change together: the three values
        // of the left half, then turns, mode and time.
        std::string bet, money, losses, turns, mode, time;
    };
    // The last column of each range belongs to the neighbour: row 17 is read from 33 to 49, and 49
    // is the P of "Play Mode:", so a bet or its blanks running too far would show as a lost label.
    Panel panel() const {
        // Each up to the first cell of the next label or of the frame.
        return {cells(33, 49, 17), cells(33, 48, 18), cells(33, 49, 19),
                cells(61, 67, 18), cells(60, 67, 17), cells(60, 67, 19)};
    }

    records::PlayerRecord player() const {
        records::PlayerRecord p;
        p.money = 5000;
        p.losses = 120;
        p.bet = 10;
        p.turnsLeft = 50;
        p.playMode = records::kPlayForPoints;
        return p;
    }
};

TEST_F(MachineScreen, TheCabinetStandsOnRowsSevenToTwentyTwo) {
    EXPECT_EQ(cells(29, 52, 1), "Zentar Slot Machine v3.0");
    EXPECT_EQ(cells(1, 80, 6), std::string(80, ' '));
    const struct {
        int row;
        int from;
        const char* text;
    } texts[] = {
        {7, 10, "╔█████████████████████████ Win Meter █████████████████████████╗"},
        {8, 10, "║ ║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║ ║"},
        {9, 10, "║▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄║"},
        {10, 10, "║█                                                           █║"},
        {12, 10, "╠═════════════════════════════════════════════════════════════╣"},
        {13, 10, "║ ╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ ║"},
        {14, 10, "║ │         │ │         │ │         │ │         │ │         │ ║"},
        {16, 10, "╚═╦═════════════════════════════════════════════════════════╦═╝"},
        {17, 12, "║  ║    Current Bet:                 Play Mode:        ║  ║"},
        {18, 12, "║  ║ Total Winnings:                Turns left:        ║  ║"},
        {19, 12, "║  ║         Losses:                 Time left:        ║  ║"},
        {20, 12, "║                     ┘┘┘┘┘                               ║"},
        {21, 10, "██║██        <Enter> to roll slots  <Esc> to exit         ██║██"},
        {22, 10, "██║██ <B> to change bet  <P>lay Mode  <S>ound Toggle [ON] ██║██"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(cellsLike(t.from, t.row, t.text), t.text) << t.row;
        // Everything left of the text must be blank, which catches a shifted row: for row 17,
        // starting at column 12, that is columns 1 to 11.
        EXPECT_EQ(cells(1, t.from - 1, t.row), std::string(t.from - 1, ' ')) << t.row;
    }
    EXPECT_EQ(cells(1, 80, 23), std::string(80, ' '));
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 23);
    EXPECT_EQ(door::textAttribute(console), 0x0F);
}

// An attribute byte has the background in its high hex digit and the foreground in its low one:
// 0x1F is bright white on blue, 0x0D light magenta on black. With 0x11, blue on blue, a cell is
// solid whatever its glyph, which the text comparison above cannot show.
TEST_F(MachineScreen, CabinetColours) {
    const struct {
        int column;
        int row;
        std::uint8_t attribute;
    } cells[] = {
        {10, 7, 0x01},
        {11, 7, 0x11},
        {37, 7, 0x1F},
        {47, 7, 0x11},
        {72, 7, 0x01},
        {10, 8, 0x01},
        {11, 8, 0x11},
        {12, 8, 0x01},
        {13, 8, 0x01},
        {69, 8, 0x01},
        {70, 8, 0x01},
        {71, 8, 0x11},
        {72, 8, 0x01},
        {11, 9, 0x17},
        {72, 9, 0x01},
        {11, 10, 0x17},
        {71, 10, 0x17},
        {72, 10, 0x01},
        {12, 14, 0x17},  // reel window frame, light
                         // grey on blue
        {14, 14, 0x00},  // reel window inside: untouched black
        {20, 17, 0x0F},
        {67, 17, 0x01},
        {23, 21, 0x0D},
        {24, 21, 0x0A},
        {29, 22, 0x0D},
        {63, 22, 0x09},
        {64, 22, 0x0E},
        {68, 22, 0x01},
    };
    for (const auto& c : cells)
        EXPECT_EQ(attr(c.column, c.row), c.attribute) << c.column << "," << c.row;
    // The message line is blanked white on blue from column 12 to 70.
    EXPECT_TRUE(allAttr(12, 70, kMessageRow, 0x1F));
}

TEST_F(MachineScreen, StatusPanelValuesAtTheirColumnsWithTheirTrailingBlanks) {
    auto p = player();
    drawStatusPanel(out, p, 57);
    Panel shown = panel();
    EXPECT_EQ(shown.bet, "$10" + std::string(13, ' ') + "P");
    EXPECT_EQ(shown.money, "$5000" + std::string(10, ' ') + "T");
    EXPECT_EQ(shown.losses, "$120" + std::string(12, ' ') + "T");
    EXPECT_EQ(shown.turns, "50    ║");
    EXPECT_EQ(shown.mode, "POINTS ║");
    EXPECT_EQ(shown.time, "57     ║");
    // The value colour also covers the blanks written with a value: $10 and four blanks fill
    // columns 33 to 39, 50 and two blanks 61 to 64, 57 and one blank 60 to 62.
    EXPECT_TRUE(allAttr(33, 39, 17, 0x0A));
    EXPECT_TRUE(allAttr(60, 65, 17, 0x0A));
    EXPECT_TRUE(allAttr(61, 64, 18, 0x0A));
    EXPECT_TRUE(allAttr(60, 62, 19, 0x0A));
    EXPECT_EQ(attr(49, 17), 0x0F);  // "Play Mode:" keeps its white
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 23);
    EXPECT_EQ(door::textAttribute(console), 0x0A);  // the end-of-play boxes use it
}

// Time mode puts a blank in place of the dollar sign, so the digits of the bet stay at column 34.
// Negative losses show as $0, but a negative time is shown as it is.
TEST_F(MachineScreen, StatusPanelInTimeModeAndWithoutLosses) {
    const struct {
        char mode;
        std::int32_t losses;
        std::int16_t timeLeft;
        std::uint16_t turns;
        const char* bet;
        const char* lossText;
        const char* modeText;
        const char* timeText;
        const char* turnsText;
    } cases[] = {
        {'T', 0, 25, 3, " 10    ", "$0    ", " TIME ", "25 ", "3  "},
        {'P', -300, -4, 65535, "$10    ", "$0    ", "POINTS", "-4 ", "65535  "},
        {'t', 1, 0, 0, " 10    ", "$1    ", " TIME ", "0 ", "0  "},  // only P is points
    };
    for (const auto& c : cases) {
        auto p = player();
        p.playMode = c.mode;
        p.losses = c.losses;
        p.turnsLeft = c.turns;
        drawStatusPanel(out, p, c.timeLeft);
        EXPECT_EQ(cellsLike(33, 17, c.bet), c.bet) << c.mode;
        EXPECT_EQ(cellsLike(33, 18, "$5000    "), "$5000    ");
        EXPECT_EQ(cellsLike(33, 19, c.lossText), c.lossText) << c.losses;
        EXPECT_EQ(cellsLike(60, 17, c.modeText), c.modeText);
        EXPECT_EQ(cellsLike(60, 19, c.timeText), c.timeText);
        EXPECT_EQ(cellsLike(61, 18, c.turnsText), c.turnsText);
    }
}

// $1000000 fills columns 33 to 40. $500 with its four blanks is also eight cells and covers it,
// while $5 with four blanks ends at column 38 and leaves the last two zeros in 39 and 40.
TEST_F(MachineScreen, FourTrailingBlanksWipeUpToFourDigits) {
    auto p = player();
    p.money = 1000000;
    drawStatusPanel(out, p, 60);
    p.money = 500;
    drawStatusPanel(out, p, 60);
    EXPECT_EQ(cells(33, 40, 18), "$500    ");
    p.money = 1000000;
    drawStatusPanel(out, p, 60);
    p.money = 5;
    drawStatusPanel(out, p, 60);
    EXPECT_EQ(cells(33, 40, 18), "$5    00");  // five digits fewer: two stale ones stay
}

// [OFF] is one cell longer than [ON], so the short form carries a blank: it wipes the closing
// bracket that [OFF] left in column 67, and the cabinet block in column 68 stays as it was.
TEST_F(MachineScreen, SoundIndicatorFormsReplaceEachOther) {
    drawSoundIndicator(out, false);
    EXPECT_EQ(cells(62, 68, 22), " [OFF]█");
    EXPECT_EQ(attr(63, 22), 0x09);
    EXPECT_TRUE(allAttr(64, 66, 22, 0x0E));
    EXPECT_EQ(attr(67, 22), 0x09);
    drawSoundIndicator(out, true);
    EXPECT_EQ(cells(62, 68, 22), " [ON] █");
    EXPECT_TRUE(allAttr(64, 65, 22, 0x0E));
    EXPECT_EQ(attr(66, 22), 0x09);
    EXPECT_EQ(attr(67, 22), 0x09);
    EXPECT_EQ(cursorColumn(), 68);
    EXPECT_EQ(cursorRow(), 22);
    EXPECT_EQ(door::textAttribute(console), 0x0F);
}

// The sign is 59 cells wide, columns 12 to 70. This text has 31 characters, which leaves 14 blanks
// on each side and puts its first letter in column 26.
TEST_F(MachineScreen, MessagesAreCentredInTheSignAndReplaceEachOther) {
    showMessage(out, "Five Cherries!  Two free turns!");
    EXPECT_EQ(cells(26, 56, kMessageRow), "Five Cherries!  Two free turns!");
    EXPECT_EQ(glyph(25, kMessageRow), " ");
    EXPECT_TRUE(allAttr(12, 70, kMessageRow, 0x1F));
    EXPECT_EQ(door::textAttribute(console), 0x0F);

    showMessage(out, "A Cherry!");
    EXPECT_EQ(cells(12, 70, kMessageRow),
              std::string(25, ' ') + "A Cherry!" + std::string(25, ' '));

    const std::string widest(59, 'w');
    // The widest text that fits leaves no blanks, and the blocks in columns 11 and 71 must survive
    // it.
    showMessage(out, widest);
    EXPECT_EQ(cells(11, 72, kMessageRow), "█" + widest + "█║");

    clearMessage(out);
    EXPECT_EQ(cells(12, 70, kMessageRow), std::string(59, ' '));
    EXPECT_TRUE(allAttr(12, 70, kMessageRow, 0x1F));
    EXPECT_EQ(door::textAttribute(console), 0x0F);
}

}  // namespace
}  // namespace zentar::game
