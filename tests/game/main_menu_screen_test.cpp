/*
 * Draws the main menu, the instructions and the ANSI prompt through the screen fixture and reads
 * the result back cell by cell. A test calls a drawing function on out, then asks for the
 * characters, the colour attributes or the cursor position; the ANSI prompt tests also compare the
 * bytes sent to the caller. Rows and columns count from 1. The expected places are literal
 * numbers, so moving a text on a screen means changing its row here too.
 */
#include "game/main_menu_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "game/ansi_prompt_screen.hpp"
#include "game/instructions_screen.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

using MainMenuScreen = ScreenTest;

TEST_F(MainMenuScreen, TitleTurnsAndMenuStandOnTheirRows) {
    showMainMenu(out, 50, true);
    EXPECT_EQ(cells(29, 52, 1), "Zentar Slot Machine v3.0");
    EXPECT_EQ(cells(1, 80, 6), std::string(80, ' '));
    EXPECT_EQ(cells(26, 53, 7), "You have 50 turns left today");
    EXPECT_EQ(attr(26, 7), 0x0E);
    EXPECT_TRUE(allAttr(35, 36, 7, 0x0A));  // the number in light green
    EXPECT_EQ(attr(38, 7), 0x0E);
    EXPECT_EQ(cells(1, 80, 8), std::string(80, ' '));

    const struct {
        int row;
        int column;
        const char* text;
        std::uint8_t attribute;  // of the first cell
    } rows[] = {
        {9, 34, "Main Menu:", 0x0B},
        {10, 25, "────────────────────────────", 0x01},
        {11, 28, "<P>    Play slot machine", 0x0A},
        {12, 28, "<I>    Instructions", 0x0A},
        {13, 28, "<O>    Odds", 0x0A},
        {14, 28, "<S>    Current Scores", 0x0A},
        {15, 28, "<C>    Configure machine", 0x0A},
        {16, 27, "<ESC>   Exit to BBS", 0x0A},
        {18, 27, "Make a selection:", 0x0F},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(cellsLike(r.column, r.row, r.text), r.text) << r.row;
        // Everything left of a text must be blank, so stray characters before it are caught as
        // well as a missing text.
        EXPECT_EQ(cells(1, r.column - 1, r.row), std::string(r.column - 1, ' ')) << r.row;
        EXPECT_EQ(attr(r.column, r.row), r.attribute) << r.row;
    }
    EXPECT_EQ(attr(29, 11), 0x0D);  // the key letter in light magenta
    // Column 35 is the first letter of the label. The labels line up there on every option row: 28
    // + 3 + 4 for <P> and 27 + 5 + 3 for <ESC>.
    EXPECT_EQ(attr(35, 11), 0x0D);
    EXPECT_EQ(cells(1, 80, 17), std::string(80, ' '));
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 19);
    EXPECT_EQ(door::textAttribute(console), 0x0F);
}

// The hidden option leaves its row empty and the rows below do not move up, so <ESC> is still on
// row 16.
TEST_F(MainMenuScreen, ACallerWhoIsNotTheSysopSeesABlankInPlaceOfConfigure) {
    showMainMenu(out, 50, false);
    EXPECT_EQ(cells(1, 80, 15), std::string(80, ' '));
    EXPECT_EQ(cellsLike(27, 16, "<ESC>   Exit to BBS"), "<ESC>   Exit to BBS");
}

// The last two counts do not fit in a signed 16-bit number: read as signed, 40000 would show as
// -25536 and 65535 as -1.
TEST_F(MainMenuScreen, TurnsAreShownAsTheUnsignedCount) {
    const struct {
        std::uint16_t turns;
        const char* line;
    } cases[] = {
        {0, "You have 0 turns left today"},
        {7, "You have 7 turns left today"},
        {40000, "You have 40000 turns left today"},
        {65535, "You have 65535 turns left today"},
    };
    for (const auto& c : cases) {
        showMainMenu(out, c.turns, false);
        EXPECT_EQ(cellsLike(26, 7, c.line), c.line);
    }
}

using InstructionsScreen = ScreenTest;

// The stray text on row 22 lies below the last line of the instructions, so only a cleared screen
// leaves that row blank.
TEST_F(InstructionsScreen, TwentyLinesFromTheTopOfACleanScreen) {
    door::writeText(out, "\x1b[22;1Hleft over");
    drawInstructions(out);
    const struct {
        int row;
        int column;
        const char* text;
    } rows[] = {
        {1, 23, "Welcome to Zentar Slot Machine v1.0!"},
        {3, 1, "The instructions for this game are very simple.  There are only a few things"},
        {4, 1, "that you need to know.  The list of keys and their explanations are:"},
        {6, 10, "<B>       Changes your bet.  The cursor will move up to the"},
        {9, 10, "<S>       Sound toggle.  Pressing this will change the state"},
        {12, 10, "<P>       Changes Play Mode.  The two play modes are Points"},
        {16, 20, "for points."},
        {17, 8, "<ENTER>     Will start the wheels rolling."},
        {18, 9, "<ESC>      Exits the door."},
        {20, 27, "Press <any key> to continue"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(cellsLike(r.column, r.row, r.text), r.text) << r.row;
    EXPECT_EQ(cells(1, 80, 22), std::string(80, ' '));
    EXPECT_EQ(attr(23, 1), 0x0A);
    // The heading changes colour inside the line: the words "Welcome to" and a blank fill columns
    // 23 to 33, and the name starts at 34.
    EXPECT_EQ(attr(34, 1), 0x0B);
    EXPECT_EQ(attr(27, 20), 0x0D);
    EXPECT_EQ(cursorRow(), 21);
}

class AnsiPrompt : public ScreenTest {
  protected:
    // ANSI must be off before anything is drawn, because the prompt is tested as a plain terminal
    // gets it.
    AnsiPrompt() { call.ansiEnabled = false; }
};

TEST_F(AnsiPrompt, ExplainsWithTheCallersAndTheBoardsNamesAndWaitsOnRowSixteen) {
    drawAnsiPrompt(out);
    const struct {
        int row;
        const char* text;
    } rows[] = {
        {7, "                        This door requires ANSI graphics, Ann."},
        {8, "                        In order to enter this door it will be"},
        {9, "                        necessary for ANSI to be activated."},
        {11, "            Press: "},
        {12, "                Y   or <ENTER>  turn on ANSI and continue into the door."},
        {13, "                N   or  <ESC>   leave ANSI inactive and return"},
        {14, "                                to Night Owl."},
        {16, "              Activate ANSI? (Y/n) "},
    };
    for (const auto& r : rows)
        EXPECT_EQ(cellsLike(1, r.row, r.text), r.text) << r.row;
    for (const int row : {1, 6, 10, 15})
        EXPECT_EQ(cells(1, 80, row), std::string(80, ' ')) << row;
    // The question takes 14 blanks and 21 characters, 35 cells, so the answer is typed at column
    // 36.
    EXPECT_EQ(cursorColumn(), 36);
    EXPECT_EQ(cursorRow(), 16);
    EXPECT_EQ(sent().substr(0, 3), "\f\r\n");  // no escape sequence for a plain terminal
    EXPECT_EQ(sent().find('\x1b'), std::string::npos);
}

// ENTER (13) counts as yes and ESC (27) as no. The other keys tried, a line feed (10) among them,
// give no value at all, which is different from a no.
TEST_F(AnsiPrompt, KeysAndTheirAnswers) {
    const struct {
        char key;
        std::optional<bool> answer;
    } cases[] = {
        {'Y', true},         {'y', true},        {13, true},          {'N', false},
        {'n', false},        {27, false},        {' ', std::nullopt}, {'x', std::nullopt},
        {'1', std::nullopt}, {10, std::nullopt}, {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ansiPromptAnswer(c.key), c.answer) << int(c.key);
}

TEST_F(AnsiPrompt, TheAnswerIsEchoedInUpperCaseWithALineEnd) {
    drawAnsiPrompt(out);
    clearSent();
    writeAnsiAnswer(out, true);
    EXPECT_EQ(sent(), "Y\r\n");
    EXPECT_EQ(glyph(36, 16), "Y");
    // What was sent is not cleared in between, so the second answer is expected after the first.
    writeAnsiAnswer(out, false);
    EXPECT_EQ(sent(), "Y\r\nN\r\n");
}

}  // namespace
}  // namespace zentar::game
