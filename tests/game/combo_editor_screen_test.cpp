// The paying-combo editor's screen as drawn into the console's cells: the frame,
// the weight boxes, the headings, the combination rows with their colours and
// columns, the key help, the field positions, and values from MACHINE.DAT that are
// wider than their fields.

#include "game/combo_editor_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

// Attributes as the console stores them: foreground, background times 16.
constexpr std::uint8_t kBlueOnBlack = 0x01;
constexpr std::uint8_t kCyanOnBlack = 0x03;

// Fixture for drawing without an editor run. `positions` starts zeroed and is handed to
// drawComboTable, so a test must call draw before it asks for a position.
class EditorScreen : public ScreenTest {
  protected:
    // The frame goes first, so whatever the table pass writes lands over it. A value that ran too
    // far would therefore show up as a missing line glyph.
    void draw(const MachineTable& table) {
        drawEditorFrame(out);
        drawComboTable(out, table, positions);
    }
    // Fields count from 1 and the array from 0, so field 9 reads positions[8]. A field of 0 would
    // turn into a huge index, hence the caller must pass 1 or more.
    FieldPosition position(int field) const {
        return positions[static_cast<std::size_t>(field - 1)];
    }

    FieldPositions positions{};
};

TEST_F(EditorScreen, TheFrameIsBlueWithItsJoinsWhereTheBoxesAndTheTableMeet) {
    draw(defaultMachineTable());
    const struct {
        int column;
        int row;
        const char* glyph;
    } joins[] = {
        {1, 1, "│"},   {19, 1, "│"}, {39, 2, "│"},  {59, 1, "│"},  {79, 2, "│"}, {1, 3, "└"},
        {6, 3, "┬"},   {19, 3, "┴"}, {39, 3, "┴"},  {59, 3, "┴"},  {73, 3, "┬"}, {79, 3, "┘"},
        {6, 4, "│"},   {73, 4, "│"}, {6, 5, "├"},   {40, 5, "─"},  {73, 5, "┤"}, {6, 21, "│"},
        {73, 21, "│"}, {6, 22, "└"}, {50, 22, "─"}, {73, 22, "┘"},
    };
    // Glyph and colour are checked together, because text written over a join could leave one
    // right and the other wrong.
    for (const auto& c : joins) {
        EXPECT_EQ(glyph(c.column, c.row), c.glyph) << c.column << "," << c.row;
        EXPECT_EQ(attr(c.column, c.row), kBlueOnBlack) << c.column << "," << c.row;
    }
    // Both end columns count: 74 to 80 is seven cells, and 1 to 5 in the next check is five.
    EXPECT_EQ(cells(74, 80, 22), "       ") << "nothing right of the table";
    EXPECT_EQ(cells(1, 5, 22), "     ");
}

TEST_F(EditorScreen, TheWeightBoxesShowEachSymbolItsWeightAndTheTotal) {
    // The default weights 15, 10, 8, 6, 4, 4, 2 and 1 add up to 50. A stored total of 40 proves
    // that the boxes show weightTotal as it stands and do not add up the weights while drawing.
    MachineTable table = defaultMachineTable();
    table.weightTotal = 40;
    draw(table);
    const struct {
        int symbol;
        int column;
        int row;
        const char* symbolText;
        const char* weight;
    } boxes[] = {
        {0, 2, 1, "Cherry!", "15"},  {1, 2, 2, " Lemon ", "10"},  {2, 22, 1, " ─Bar─ ", "8 "},
        {3, 22, 2, " ═Bar═ ", "6 "}, {4, 42, 1, " ≡Bar≡ ", "4 "}, {5, 42, 2, " Bell▲ ", "4 "},
        {6, 62, 1, "≡Bar 7≡", "2 "}, {7, 62, 2, " Joker ", "1 "},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.symbol);
        EXPECT_EQ(cellsLike(b.column, b.row, b.symbolText), b.symbolText);
        // Offsets count from the box's first text column. For the box at column 2 the colon is at
        // 11, the weight at 13 and 14, the slash at 15 and the total at 16 to 18, right up to the
        // frame at 19.
        EXPECT_EQ(cells(b.column + 9, b.column + 10, b.row), ": ");
        EXPECT_EQ(cells(b.column + 11, b.column + 12, b.row), b.weight);
        EXPECT_EQ(attr(b.column + 11, b.row), 0x0B) << "light cyan";
        // The blank after 40 is the third place of the total, needed once it reaches 100.
        EXPECT_EQ(cells(b.column + 13, b.column + 16, b.row), "/40 ");
        EXPECT_TRUE(allAttr(b.column + 13, b.column + 15, b.row, kCyanOnBlack));
        // Symbols count from 0 and fields from 1. Weights are left-aligned, so the field starts at
        // the same offset for one digit or two.
        EXPECT_EQ(position(b.symbol + 1).column, b.column + 11);
        EXPECT_EQ(position(b.symbol + 1).row, b.row);
    }
}

// A symbol's text sets only some of its colours; the rest come from what is in
// force before it: the row above's cyan total, or the frame's white for the first
// symbol. Taking the weight's light cyan instead would brighten the bars' glyphs
// and the joker.
TEST_F(EditorScreen, EachSymbolStartsFromTheColourThatTheRowBeforeLeft) {
    draw(defaultMachineTable());
    const struct {
        int column;
        int row;
        const char* glyph;
        std::uint8_t attribute;
    } cells[] = {
        {2, 1, "C", 0x0C},   // red over the frame's bright white: light red
        {2, 2, " ", 0x03},   // the blank before " Lemon"
        {3, 2, "L", 0x0E},   // the lemon sets its own yellow
        {23, 1, "─", 0x03},  // single bar: cyan, not light cyan
        {23, 2, "═", 0x03}, {43, 1, "≡", 0x03},
        {62, 1, "≡", 0x03}, {63, 1, "B", 0x02},  // bar 7: green
        {67, 1, "7", 0x06},                      // brown
        {62, 2, " ", 0x03},                      // " Joker "
        {63, 2, "J", 0x85},                      // blinking magenta
        {64, 2, "o", 0x87},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(glyph(c.column, c.row), c.glyph) << c.column << "," << c.row;
        EXPECT_EQ(attr(c.column, c.row), c.attribute) << c.column << "," << c.row;
    }
}

TEST_F(EditorScreen, HeadingsRowsAndKeyHelpStandInTheirColumnsAndColours) {
    draw(defaultMachineTable());
    const struct {
        int column;
        int row;
        const char* text;
        std::uint8_t attribute;
    } texts[] = {
        {9, 4, "Paying Combo", 0x07},
        {23, 4, "Pays", 0x02},
        {29, 4, "Turns", 0x03},
        {36, 4, "Bell", 0x04},
        {52, 4, "Message", 0x01},
        // One Cherry: 1:1, no turns, bell 1.
        {7, 6, "One Cherry", 0x0F},
        {22, 6, "  1", 0x0A},
        {25, 6, ":1", 0x0F},
        {29, 6, "  0", 0x0B},
        {36, 6, "  1", 0x0C},
        {42, 6, "A Cherry!", 0x09},
        // Bells: two-digit values.
        {7, 15, "Bells", 0x0F},
        {22, 15, " 75", 0x0A},
        {29, 15, "  6", 0x0B},
        {36, 15, " 18", 0x0C},
        {42, 15, "Bells Across!!  Six free turns!", 0x09},
        // Bar 7s: three-digit pays, two-digit turns.
        {7, 19, "Bar 7s", 0x0F},
        {22, 19, "100", 0x0A},
        {29, 19, " 10", 0x0B},
        {7, 21, "Bars Across", 0x0F},
        {11, 23, "<E>Edit <2/8>Next/Prev <4/6>Next/Prev Field  <ESC> Exit/Save", 0x0D},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(cellsLike(t.column, t.row, t.text), t.text) << t.row;
        // The colour is read at the text's last cell, so it must reach the end. Byte length equals
        // cell count only because the texts listed are plain ASCII; a box glyph here would push
        // `last` too far right.
        const int last = t.column + static_cast<int>(std::string(t.text).size()) - 1;
        EXPECT_EQ(attr(last, t.row), t.attribute) << t.text;
    }
    EXPECT_EQ(glyph(10, 23), " ");
    // Two blanks part the ":1" in columns 25 and 26 from the turns, whose three places start at
    // 29.
    EXPECT_EQ(cells(27, 28, 6), "  ");
    EXPECT_NE(sent().find("Bars Across!  3 free turns!"), std::string::npos)
        << "the caller sees the editor too";
}

TEST_F(EditorScreen, EveryCombinationHasItsRowInOrder) {
    draw(defaultMachineTable());
    const char* names[] = {"One Cherry",    "Two Cherries", "Three Cherries", "Four Cherries",
                           "Five Cherries", "Two Lemons",   "Three Lemons",   "Four Lemons",
                           "Five Lemons",   "Bells",        "Single Bars",    "Double Bars",
                           "Triple Bars",   "Bar 7s",       "Jokers",         "Bars Across"};
    for (int k = 1; k <= kComboCount; ++k) {
        // Combination 1 stands in row 6 and combination 16 in row 21, just above the bottom line
        // in row 22.
        const int row = k + 5;
        const std::string name = names[k - 1];
        EXPECT_EQ(cellsLike(7, row, name), name) << row;
        // The name starts at column 7, so its last cell is 6 plus its length: "One Cherry" has 10
        // letters and ends at 16.
        EXPECT_TRUE(allAttr(7, 6 + static_cast<int>(name.size()), row, 0x0F)) << row;
        EXPECT_EQ(cells(25, 26, row), ":1") << row;
        EXPECT_EQ(glyph(6, row), "│") << row;
        EXPECT_EQ(glyph(73, row), "│") << row;
    }
}

TEST_F(EditorScreen, EachFieldsPositionIsWhereItsValueStarts) {
    draw(defaultMachineTable());
    const struct {
        int field;
        int column;
        int row;
    } cases[] = {
        {1, 13, 1},   {2, 13, 2},   {3, 33, 1},   {8, 73, 2},    // weights
        {9, 24, 6},   {10, 31, 6},  {11, 38, 6},  {12, 42, 6},   // One Cherry
        {45, 23, 15}, {46, 31, 15}, {47, 37, 15}, {48, 42, 15},  // Bells
        {61, 22, 19}, {62, 30, 19}, {63, 37, 19},                // Bar 7s
        {69, 23, 21}, {72, 42, 21},                              // Bars Across
    };
    // Numbers are right-aligned, so the start moves with the digit count. Pays fill columns 22 to
    // 24: 1 starts at 24, 75 at 23 and 100 at 22. Messages are left-aligned and start at 42.
    for (const auto& c : cases) {
        EXPECT_EQ(position(c.field).column, c.column) << c.field;
        EXPECT_EQ(position(c.field).row, c.row) << c.field;
    }
}

// Values of a sysop's MACHINE.DAT that the fields cannot hold stay inside their
// spans: they never run into the next column or over the frame.
TEST_F(EditorScreen, ValuesWiderThanTheirFieldsStayInsideTheirSpans) {
    MachineTable table = defaultMachineTable();
    // 1000 needs four places where pays has three, so stars appear; 100 and 200 just fit. The
    // 44-character message is cut after column 72, leaving the frame at 73 whole.
    table.combo(1) = {1000, 100, 200, std::string(40, 'm') + "tail"};
    // The minus sign takes a place: -5 fits and its field starts at the sign, column 23. An empty
    // message still has its field at 42.
    table.combo(2) = {-5, -3, 0, ""};
    // -100 is four characters wide, so it turns to stars although 100 would not.
    table.combo(3) = {-25536, -100, 5, "x"};
    table.weight(ReelSymbol::cherry) = 150;
    table.weightTotal = 1200;
    draw(table);
    const struct {
        int column;
        int row;
        const char* text;
        int position;  // 0: no field starts here
        int field;
    } cases[] = {
        {22, 6, "***:1", 22, 9},  {29, 6, "100", 29, 10}, {36, 6, "200", 36, 11},
        {39, 6, "   mmm", 0, 0},  {70, 6, "mmm│", 0, 0},  {22, 7, " -5:1", 23, 13},
        {29, 7, " -3", 30, 14},   {36, 7, "  0", 38, 15}, {42, 7, "    ", 42, 16},
        {22, 8, "***:1", 22, 17}, {29, 8, "***", 29, 18}, {11, 1, ": **/***│", 13, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellsLike(c.column, c.row, c.text), c.text) << c.row << "," << c.column;
        // Cases with field 0 check only the text, here both ends of the long message.
        if (c.field != 0) {
            EXPECT_EQ(position(c.field).column, c.position) << c.field;
        }
    }
    // 40 times m plus "tail" makes 44, so the cut happens on the screen and not in the table.
    EXPECT_EQ(table.combo(1).message.size(), 44u) << "drawing changes no value";
}

}  // namespace
}  // namespace zentar::game
