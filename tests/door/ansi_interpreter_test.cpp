/*
 * Checks how the door's output bytes act on a local console: colours, clearing, cursor moves,
 * escape sequences and plain control bytes. Each test builds a fresh Fixture, feeds it bytes
 * through localWrite or localWriteChar, and then reads back the cursor, the text attribute, the
 * video cells and the sequence still pending in the interpreter. A table of cases covers the
 * single rules; the separate tests after it cover what a table row cannot express, namely a
 * sequence left open between calls, parameter runs past the length limit, and a long random stream
 * checked after each byte.
 */
#include "door/ansi_interpreter.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "door/console.hpp"

namespace zentar::door {
namespace {

using platform::kDoorWindow;

constexpr std::uint8_t kStartAttribute = 0x1E;  // yellow on blue
// Neither the character nor its attribute matches what a clear leaves (a blank in the start
// attribute), so a cell that was cleared can be told from one that was never touched.
constexpr std::uint8_t kFill = '.';
constexpr std::uint8_t kFillAttribute = 0x07;

// A fresh console with the door's window, every cell holding '.' in light grey, the
// attribute yellow on blue and the cursor where the case starts.
struct Fixture {
    // The fill covers all 25 rows, beyond the window, so that cases can show rows 24 and 25
    // untouched after a clear. The cursor is placed last, so the start position does not depend on
    // what setting the window does to it.
    explicit Fixture(int column = 1, int row = 1) {
        for (int y = 1; y <= platform::kScreenRows; ++y) {
            for (int x = 1; x <= platform::kScreenColumns; ++x)
                console.video.put(x, y, kFill, kFillAttribute);
        }
        console.window.setWindow(kDoorWindow);
        console.window.setAttribute(kStartAttribute);
        console.window.moveTo(column, row);
    }
    Console console;
};

// One cell expected on the screen, with column and row counted from 1 as the video memory does.
// Leave the attribute out where only the glyph matters.
struct CellIs {
    int column;
    int row;
    char character;
    int attribute = -1;  // -1: not checked
};

// One row of the table: where the cursor starts, what is written, and the state expected once all
// of it is written. Cells not listed are not checked, so a case about an untouched area has to
// name a cell in it.
struct Case {
    const char* what;
    int startColumn;
    int startRow;
    // The split matters: the interpreter must carry an unfinished sequence from one chunk to the
    // next, so "\033[1;3", "1m" has to act as one sequence.
    std::vector<std::string> chunks;  // each one localWrite call
    int column;                       // expected cursor afterwards
    int row;
    int attribute;  // expected textAttribute afterwards
    std::vector<CellIs> cells;
};

// In the table, kY marks a cell written or cleared in the start attribute, and kF one that the
// output had to leave alone.
constexpr int kY = kStartAttribute;
constexpr int kF = kFillAttribute;

// Attributes are PC bytes: blink 0x80, background in bits 4-6, bright 0x08, foreground in bits
// 0-2. ANSI and PC number the colours differently, so 0;5;31;46 gives 0x80 + 0x30 (cyan) + 0x04
// (red) = 0xB4. A colour number replaces only its own bits: 31 on the starting 0x1E gives 0x1C. A
// move that would leave the window is dropped whole, not cut short at the edge: 5A on row 3 stays
// on row 3.
const std::vector<Case> kCases = {
    // Colours.
    {"ESC[m is dropped and changes nothing", 1, 1, {"\033[mA"}, 2, 1, kY, {{1, 1, 'A', kY}}},
    {"ESC[0m sets light grey on black", 1, 1, {"\033[0mA"}, 2, 1, 0x07, {{1, 1, 'A', 0x07}}},
    {"ESC[1;33;44m is yellow on blue", 1, 1, {"\033[0m\033[1;33;44m"}, 1, 1, 0x1E, {}},
    {"an empty parameter reads as 0 and resets", 1, 1, {"\033[1;;32m"}, 1, 1, 0x02, {}},
    {"ESC[;1m drops at the ; and shows 1m",
     1,
     1,
     {"\033[;1m"},
     3,
     1,
     kY,
     {{1, 1, '1', kY}, {2, 1, 'm', kY}}},
    {"5 sets blink, 30-37 and 40-47 replace the colours",
     1,
     1,
     {"\033[0;5;31;46m"},
     1,
     1,
     0xB4,
     {}},
    {"every ANSI foreground maps to its PC colour, bright stays",
     1,
     1,
     {"\033[30mA\033[31mB\033[32mC\033[33mD\033[34mE\033[35mF\033[36mG\033[37mH"},
     9,
     1,
     0x1F,
     {{1, 1, 'A', 0x18},
      {2, 1, 'B', 0x1C},
      {3, 1, 'C', 0x1A},
      {4, 1, 'D', 0x1E},
      {5, 1, 'E', 0x19},
      {6, 1, 'F', 0x1D},
      {7, 1, 'G', 0x1B},
      {8, 1, 'H', 0x1F}}},
    {"every ANSI background maps to its PC colour",
     1,
     1,
     {"\033[0m\033[41mA\033[42mB\033[43mC\033[44mD\033[45mE\033[46mF\033[47mG\033[40mH"},
     9,
     1,
     0x07,
     {{1, 1, 'A', 0x47},
      {2, 1, 'B', 0x27},
      {3, 1, 'C', 0x67},
      {4, 1, 'D', 0x17},
      {5, 1, 'E', 0x57},
      {6, 1, 'F', 0x37},
      {7, 1, 'G', 0x77},
      {8, 1, 'H', 0x07}}},
    {"other SGR numbers are ignored", 1, 1, {"\033[4;7;38;22;39;48;100m"}, 1, 1, kY, {}},
    {"a sequence split across calls sets bright red",
     1,
     1,
     {"\033[1;3", "1m", "R"},
     2,
     1,
     0x1C,
     {{1, 1, 'R', 0x1C}}},
    {"split after the ESC and after the [", 1, 1, {"\033", "[", "0", "m"}, 1, 1, 0x07, {}},

    // Clearing.
    {"ESC[J does nothing", 5, 5, {"\033[J"}, 5, 5, kY, {{1, 1, '.', kF}}},
    {"ESC[1J does nothing", 5, 5, {"\033[1J"}, 5, 5, kY, {{1, 1, '.', kF}}},
    {"ESC[2J clears the window and homes",
     5,
     5,
     {"\033[2J"},
     1,
     1,
     kY,
     {{1, 1, ' ', kY}, {80, 23, ' ', kY}, {1, 24, '.', kF}, {80, 25, '.', kF}}},
    {"FF clears the window", 5, 5, {"\f"}, 1, 1, kY, {{40, 12, ' ', kY}, {40, 24, '.', kF}}},
    {"ESC[K clears to the end of the line",
     5,
     3,
     {"\033[K"},
     5,
     3,
     kY,
     {{4, 3, '.', kF}, {5, 3, ' ', kY}, {80, 3, ' ', kY}, {5, 4, '.', kF}}},
    {"ESC[0K does nothing", 5, 3, {"\033[0K"}, 5, 3, kY, {{5, 3, '.', kF}}},
    {"ESC[2K does nothing", 5, 3, {"\033[2K"}, 5, 3, kY, {{80, 3, '.', kF}}},

    // Cursor moves.
    {"ESC[A B C D move by one", 10, 10, {"\033[A\033[A\033[C\033[B\033[D\033[D"}, 9, 9, kY, {}},
    {"ESC[nA B C D move by n", 10, 10, {"\033[3A\033[20C\033[5B\033[2D"}, 28, 12, kY, {}},
    {"ESC[5A on row 3 stays", 7, 3, {"\033[5A"}, 7, 3, kY, {}},
    {"ESC[99C in column 1 stays", 1, 3, {"\033[99C"}, 1, 3, kY, {}},
    {"ESC[A on row 1 stays", 4, 1, {"\033[A"}, 4, 1, kY, {}},
    {"ESC[B on the window's last row stays", 4, 23, {"\033[B"}, 4, 23, kY, {}},
    {"ESC[0A moves by 0", 4, 5, {"\033[0A"}, 4, 5, kY, {}},
    {"numbers wrap at 16 bits: 65537 is 1", 4, 5, {"\033[65537B"}, 4, 6, kY, {}},
    {"ESC[5;10H goes to column 10, row 5", 1, 1, {"\033[5;10H"}, 10, 5, kY, {}},
    {"ESC[12H goes to column 1 of row 12", 30, 2, {"\033[12H"}, 1, 12, kY, {}},
    {"ESC[12;H does nothing", 30, 2, {"\033[12;H"}, 30, 2, kY, {}},
    {"ESC[0;5H does nothing", 30, 2, {"\033[0;5H"}, 30, 2, kY, {}},
    {"ESC[24;1H lies below the window", 30, 2, {"\033[24;1H"}, 30, 2, kY, {}},
    {"ESC[23;80F goes to the window's last cell", 1, 1, {"\033[23;80F"}, 80, 23, kY, {}},
    {"ESC[H homes", 30, 2, {"\033[H"}, 1, 1, kY, {}},
    {"ESC[F homes", 30, 2, {"\033[F"}, 1, 1, kY, {}},
    {"ESC[s then ESC[u returns",
     12,
     7,
     {"\033[s\033[20;70HX\033[u"},
     12,
     7,
     kY,
     {{70, 20, 'X', kY}}},
    {"ESC[u before any ESC[s goes to 1,1", 12, 7, {"\033[u"}, 1, 1, kY, {}},

    // Dropped and shown sequences.
    {"ESC[?25l drops at the ? and shows 25l",
     1,
     1,
     {"\033[?25l"},
     4,
     1,
     kY,
     {{1, 1, '2'}, {2, 1, '5'}, {3, 1, 'l'}}},
    {"ESC x shows the escape glyph and x",
     1,
     1,
     {"\033x"},
     3,
     1,
     kY,
     {{1, 1, 27, kY}, {2, 1, 'x', kY}}},
    {"ESC ESC shows one glyph and the second starts a sequence",
     1,
     1,
     {"\033\033[1m"},
     2,
     1,
     0x1E,
     {{1, 1, 27, kY}, {2, 1, '.', kF}}},
    {"ESC, ESC, [, 2, J: one glyph, then the window is cleared",
     9,
     9,
     {"\033\033[2J"},
     1,
     1,
     kY,
     {{10, 9, ' ', kY}}},
    {"after ESC a control byte is a glyph too", 1, 1, {"\033\t"}, 3, 1, kY, {{2, 1, 9, kY}}},
    {"an ESC inside ESC[ is dropped with the sequence",
     1,
     1,
     {"\033[\033A"},
     2,
     1,
     kY,
     {{1, 1, 'A', kY}}},
    {"an unknown final ends the sequence silently",
     1,
     1,
     {"\033[5XY"},
     2,
     1,
     kY,
     {{1, 1, 'Y', kY}}},

    // Bytes outside sequences.
    {"NUL is ignored", 3, 3, {std::string("\0", 1)}, 3, 3, kY, {{3, 3, '.', kF}}},
    {"BS is destructive", 1, 1, {"abc\b"}, 3, 1, kY, {{2, 1, 'b', kY}, {3, 1, ' ', kY}}},
    {"DEL is destructive", 1, 1, {"abc\x7f"}, 3, 1, kY, {{3, 1, ' ', kY}}},
    {"BS in column 1 does nothing", 1, 4, {"\b"}, 1, 4, kY, {{1, 4, '.', kF}}},
    {"TAB in column 1 goes to column 9",
     1,
     4,
     {"\t"},
     9,
     4,
     kY,
     {{1, 4, ' ', kY}, {8, 4, ' ', kY}, {9, 4, '.', kF}}},
    {"TAB in column 8 writes one blank",
     8,
     4,
     {"\t"},
     9,
     4,
     kY,
     {{7, 4, '.', kF}, {8, 4, ' ', kY}}},
    {"TAB in column 9 goes to 17", 9, 4, {"\t"}, 17, 4, kY, {}},
    {"TAB in column 80 wraps to the next row", 80, 4, {"\t"}, 1, 5, kY, {{80, 4, ' ', kY}}},
    {"CR and LF go to the window", 5, 4, {"ab\r\nc"}, 2, 5, kY, {{1, 5, 'c', kY}}},
    {"CP437 glyphs are drawn",
     1,
     1,
     {"\xC9\xCD\xBB\xFE"},
     5,
     1,
     kY,
     {{1, 1, '\xC9'}, {4, 1, '\xFE'}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// makes a failure show the case's description instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class AnsiCases : public ::testing::TestWithParam<Case> {};

// All chunks go to the same console, and the state is compared only after the last one.
TEST_P(AnsiCases, ShowOnTheConsole) {
    const Case& c = GetParam();
    Fixture f(c.startColumn, c.startRow);
    for (const std::string& chunk : c.chunks)
        localWrite(f.console, chunk);
    EXPECT_EQ(f.console.window.column(), c.column) << c.what;
    EXPECT_EQ(f.console.window.row(), c.row) << c.what;
    EXPECT_EQ(textAttribute(f.console), c.attribute) << c.what;
    // Each table case must end with its sequence finished or dropped. One that stops in the middle
    // belongs in a test of its own, like the one on unfinished sequences below.
    EXPECT_TRUE(f.console.ansi.pending().empty()) << c.what;
    for (const CellIs& cell : c.cells) {
        // The cast matters for CP437 glyphs: where char is signed, '\xC9' would otherwise be -55
        // and not 201.
        EXPECT_EQ(f.console.video.character(cell.column, cell.row),
                  static_cast<std::uint8_t>(cell.character))
            << c.what << " at " << cell.column << "," << cell.row;
        if (cell.attribute >= 0) {
            EXPECT_EQ(f.console.video.attribute(cell.column, cell.row), cell.attribute)
                << c.what << " at " << cell.column << "," << cell.row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Interpreter, AnsiCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // descriptions cannot serve. The index counts from 0, and a row
                             // inserted in the table renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(AnsiInterpreter, KeepsAnUnfinishedSequenceBetweenCalls) {
    Fixture f;
    localWrite(f.console, "\033[1;3");
    // The pending text includes the ESC itself.
    EXPECT_EQ(f.console.ansi.pending(), "\033[1;3");
    localWrite(f.console, "1");
    // Parameters take effect only at the final byte; until the m arrives the colour must not
    // change.
    EXPECT_EQ(textAttribute(f.console), kStartAttribute);
    localWrite(f.console, "m");
    EXPECT_TRUE(f.console.ansi.pending().empty());
    // From 0x1E, 1 keeps the bright bit and 31 turns the foreground to red: 0x10 + 0x08 + 0x04.
    EXPECT_EQ(textAttribute(f.console), 0x1C);
}

TEST(AnsiInterpreter, ALongParameterRunStaysBoundedAndEnds) {
    Fixture f(5, 5);
    std::string sequence = "\033[";
    for (int i = 0; i < 150; ++i)
        sequence += "1;";  // 300 parameter bytes
    localWrite(f.console, sequence);
    EXPECT_LE(f.console.ansi.pending().size(), AnsiInterpreter::kMaxEscapeLength);
    // The m must still end the overlong run. That "ok" then lands at the starting cell, column 5,
    // shows that none of the surplus parameter bytes were drawn.
    localWrite(f.console, "mok");
    EXPECT_TRUE(f.console.ansi.pending().empty());
    // The start attribute already has the bright bit, so this is 0x1E; a reset read out of the
    // run's last ; would leave 0x07.
    EXPECT_EQ(textAttribute(f.console), kStartAttribute | 0x08);
    EXPECT_EQ(f.console.video.character(5, 5), 'o');
    EXPECT_EQ(f.console.video.character(6, 5), 'k');

    // A run of digits far beyond 16 bits is read with wrapping, not overflow.
    localWrite(f.console, "\033[" + std::string(300, '9') + "B" + "z");
    // 300 nines modulo 65536 are 65535, a move far below the window, so the cursor stays on row 5
    // and z follows "ok" in column 7.
    EXPECT_TRUE(f.console.ansi.pending().empty());
    EXPECT_EQ(f.console.video.character(7, 5), 'z');
}

TEST(AnsiInterpreter, RandomBytesKeepEveryInvariant) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Bias towards the bytes that matter to the interpreter.
    const std::string interesting = "\033\033\033[[[;;0123456789ABCDHFJKmsu\b\t\f\r\n\a\x7f";
    for (int round = 0; round < 20; ++round) {
        Fixture f;
        // A copy taken before any output, for the comparison after the loop. Row 24 starts at byte
        // 23 * 160 = 3680, as a row is 80 cells of two bytes, and row 25 ends at 4000.
        const auto status = f.console.video.bytes;
        for (int i = 0; i < 20'000; ++i) {
            // The lowest bit chooses the source: a byte from the list, where ESC and [ stand three
            // times each to start more sequences, or any of the 256 values, taken from bits 8-15.
            const auto pick = random();
            const char c = (pick & 1) ? interesting[(pick >> 1) % interesting.size()]
                                      : static_cast<char>(pick >> 8);
            localWriteChar(f.console, c);
            // Checked after each byte, since a limit broken for a moment could be mended by the
            // next byte and go unseen at the end of the round.
            ASSERT_LE(f.console.ansi.pending().size(), AnsiInterpreter::kMaxEscapeLength);
            ASSERT_GE(f.console.video.cursorColumn, 1);
            ASSERT_LE(f.console.video.cursorColumn, 80);
            ASSERT_GE(f.console.video.cursorRow, 1);
            // The limit is the window's last row, 23, not the screen's 25.
            ASSERT_LE(f.console.video.cursorRow, 23);
        }
        // Rows 24 and 25 belong to the status line: the door's output never reaches them.
        for (std::size_t i = 23 * 160; i < 4000; ++i)
            ASSERT_EQ(f.console.video.bytes[i], status[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace zentar::door
