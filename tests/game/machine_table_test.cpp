/*
 * Checks the machine's pay table and its text file in both directions: a table is turned into
 * lines or one text, and either is parsed back into an equal table. The file has no field names,
 * so a value's meaning comes from its line number and, within a combination line, from its place
 * between the commas. Parsing reports no errors; bad or absent values become zero or empty, and
 * the cases here pin down which.
 */
#include "game/machine_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentar::game {
namespace {

// MACHINE.DAT as the game leaves it when there was none, written out by hand.
constexpr std::string_view kDefaultFile =
    "50\r\n15\r\n10\r\n8\r\n6\r\n4\r\n4\r\n2\r\n1\r\n"
    "1,0,A Cherry!,1\r\n"
    "2,0,Two Cherries!,2\r\n"
    "5,0,Three Cherries!,4\r\n"
    "10,1,Four cherries and a free turn!,6\r\n"
    "15,2,Five Cherries!  Two free turns!,8\r\n"
    "1,0,Two Lemons!,1\r\n"
    "2,0,Three Lemons!,2\r\n"
    "5,0,Four Lemons!,4\r\n"
    "10,1,Five Lemons and a free turn!,6\r\n"
    "75,6,Bells Across!!  Six free turns!,18\r\n"
    "20,3,Single Bars!  Three free turns!,11\r\n"
    "30,4,Double Bars!  Four free turns!,14\r\n"
    "40,5,Triple Bars!  Five free turns!,16\r\n"
    "100,10,Jackpot!!!  Ten free turns!,29\r\n"
    "100,10,Jackpot!!!  Ten free turns!,29\r\n"
    "25,3,Bars Across!  3 free turns!,8\r\n";

// The 25 lines are the weight total, the eight symbol weights and the sixteen combinations. In the
// default table the weights add up to the total: 15+10+8+6+4+4+2+1 = 50.
TEST(MachineTable, DefaultTableIsWrittenAsTheDefaultFile) {
    const MachineTable table = defaultMachineTable();
    EXPECT_EQ(machineFileText(table), kDefaultFile);
    EXPECT_EQ(machineFileLines(table).size(), 25u);
    EXPECT_EQ(parseMachineText(kDefaultFile), table);
}

TEST(MachineTable, NamesOfTheCombinations) {
    const std::vector<std::string_view> expected = {
        "One Cherry",    "Two Cherries", "Three Cherries", "Four Cherries",
        "Five Cherries", "Two Lemons",   "Three Lemons",   "Four Lemons",
        "Five Lemons",   "Bells",        "Single Bars",    "Double Bars",
        "Triple Bars",   "Bar 7s",       "Jokers",         "Bars Across"};
    // Combinations count from 1 and the list from 0, hence k - 1. Numbers outside the range give
    // an empty name.
    for (int k = 1; k <= kComboCount; ++k)
        EXPECT_EQ(comboName(k), expected[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(comboName(0), "");
    EXPECT_EQ(comboName(17), "");
}

// The bytes go out as they are, so the order of the escapes matters. Blinking (5) lasts until a
// reset, which is why the bell and the joker end in 0;1 and not just 37. In the bell, ESC[D steps
// back one cell so that the glyph 0x1E lands on the blinking blank.
TEST(MachineTable, SymbolTextsAreCp437WithTheirColours) {
    struct Case {
        ReelSymbol symbol;
        std::string_view bytes;
    } const cases[] = {
        {ReelSymbol::cherry, "\x1b[31mCherry!\x1b[37m"},
        {ReelSymbol::lemon, " \x1b[1;33mLemon  \x1b[37m"},
        {ReelSymbol::singleBar, " \x1b[36m\xC4\x1b[0mBar\x1b[1;36m\xC4  \x1b[37m"},
        {ReelSymbol::doubleBar, " \x1b[36m\xCD\x1b[0mBar\x1b[1;36m\xCD  \x1b[37m"},
        {ReelSymbol::tripleBar, " \x1b[36m\xF0\x1b[0mBar\x1b[1;36m\xF0  \x1b[37m"},
        {ReelSymbol::bellSymbol, " \x1b[1;33mBell\x1b[5m \x1b[D\x1E \x1b[0;1m"},
        {ReelSymbol::bar7, "\x1b[36m\xF0\x1b[32mBar \x1b[33m7\x1b[36m\xF0\x1b[37m"},
        {ReelSymbol::joker, " \x1b[5;35mJ\x1b[37mo\x1b[33mk\x1b[36me\x1b[32mr \x1b[0;1m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(symbolText(c.symbol), c.bytes) << static_cast<int>(c.symbol);
}

// Pays, turns and message each take the text up to the next comma, and the bell gets whatever is
// left. Without a comma a field is empty and takes nothing: "5,1" gives pays 5, no turns, and bell
// 1. With too many commas the bell is left with "3,4", which is no number and so 0.
TEST(ComboLine, ParsesEachFieldFromTheLeft) {
    struct Case {
        std::string_view line;
        // The members are in the order pays, turns, bell, message, while the line has the message
        // before the bell.
        PayCombo combo;
    } const cases[] = {
        {"1,0,A Cherry!,1", {1, 0, 1, "A Cherry!"}},
        {"-3,-2,Lose it,4", {-3, -2, 4, "Lose it"}},
        {"7", {0, 0, 7, ""}},          // no comma: bell from the whole line
        {"5,1,Hello", {5, 1, 0, ""}},  // no third comma: empty message, bell 0
        {"5,1", {5, 0, 1, ""}},        // one comma: turns stays 0, bell from "1"
        {"", {0, 0, 0, ""}},
        {"1,2,,3", {1, 2, 3, ""}},
        {"1,2,Hi, there,3", {1, 2, 0, "Hi"}},  // a comma in the message spoils the bell
        {"1,2,msg,3,4", {1, 2, 0, "msg"}},
        {"40000,0,x,1", {-25536, 0, 1, "x"}},  // cut to 16 bits
        {"70000,-40000,x,1", {4464, 25536, 1, "x"}},
        {"1,2,x,300", {1, 2, 44, "x"}},       // bell cut to 8 bits
        {"  12,  3,x,  9", {12, 3, 9, "x"}},  // leading blanks are skipped
        {"12 ,3 ,x,9 ", {0, 0, 0, "x"}},      // trailing ones make it no number
        {"$1F,+4,x,$a", {31, 4, 10, "x"}},
        {"1x,2,x,9x", {0, 2, 0, "x"}},
        {"99999999999,1,x,1", {0, 1, 1, "x"}},  // beyond 32 bits: not a number
    };
    // Numbers that fit 32 bits are cut to the field's size: 40000 - 65536 = -25536 for pays, 300 -
    // 256 = 44 for the bell. Larger ones count as no number and give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(parseComboLine(c.line), c.combo);
    }
}

TEST(ComboLine, FormatsAndReadsBack) {
    struct Case {
        PayCombo combo;
        std::string_view line;
    } const cases[] = {
        {{1, 0, 1, "A Cherry!"}, "1,0,A Cherry!,1"},
        {{-32768, 32767, 255, "Edge"}, "-32768,32767,Edge,255"},
        {{0, -1, 0, ""}, "0,-1,,0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatComboLine(c.combo.pays, c.combo.message, c.combo.turns, c.combo.bell),
                  c.line);
        EXPECT_EQ(parseComboLine(formatComboLine(c.combo)), c.combo);
    }
}

// The bell stands last, so cutting the end of the line would lose it; the message is shortened
// instead. The numbers and commas of "-1000,-20,,29" take 13 characters, which leaves 242 of the
// 255 for the message.
TEST(ComboLine, ALongMessageIsCutSoTheNumbersSurvive) {
    const std::string message(255, 'm');
    const PayCombo combo{-1000, -20, 29, message};
    const std::string line = formatComboLine(combo);
    EXPECT_EQ(line.size(), 255u);
    // Through the file, where a line longer than 255 characters would lose its end.
    MachineTable table = defaultMachineTable();
    table.combo(7) = combo;
    const PayCombo back = parseMachineText(machineFileText(table)).combo(7);
    EXPECT_EQ(back.pays, -1000);
    EXPECT_EQ(back.turns, -20);
    EXPECT_EQ(back.bell, 29);
    EXPECT_EQ(back.message, std::string(255 - std::string("-1000,-20,,29").size(), 'm'));
}

// The values reach the limits of their types, such as bell 16 * 16 - 1 = 255. The weights do not
// add up to the total, and the parser must keep them as they are. The messages hold bytes above
// 127 but no comma, which would not survive the trip.
TEST(MachineFile, RoundTripKeepsEveryValue) {
    MachineTable table;
    table.weightTotal = 65535;
    table.weights = {0, 1, 65535, 300, 7, 0, 2, 40000};
    for (int k = 1; k <= kComboCount; ++k)
        table.combo(k) =
            PayCombo{static_cast<std::int16_t>(-k * 1000), static_cast<std::int16_t>(k - 8),
                     static_cast<std::uint8_t>(k * 16 - 1), "Combo \xDB\xB2 " + std::to_string(k)};
    EXPECT_EQ(parseMachineText(machineFileText(table)), table);
    EXPECT_EQ(parseMachineLines(machineFileLines(table)), table);
}

TEST(MachineFile, ShortOrOddFilesLeaveTheRestEmpty) {
    // Three lines, LF ends: the later weights are 0 and the messages empty.
    const MachineTable shortTable = parseMachineText("40\n15\n-1\n");
    EXPECT_EQ(shortTable.weightTotal, 40);
    EXPECT_EQ(shortTable.weights[0], 15);
    EXPECT_EQ(shortTable.weights[1], 65535);  // -1 cut to 16 bits
    for (std::size_t s = 2; s < kSymbolCount; ++s)
        EXPECT_EQ(shortTable.weights[s], 0);
    for (const PayCombo& combo : shortTable.combos)
        EXPECT_EQ(combo, PayCombo{});

    // Ctrl-Z ends the data; a 26th line is ignored.
    std::string text(kDefaultFile);
    std::string withTail = text + "9,9,extra,9\r\n";
    EXPECT_EQ(parseMachineText(withTail), defaultMachineTable());
    // The Ctrl-Z is a literal of its own because a hex escape takes every hex digit after it, and
    // the 5 would become part of it. The text is cut where the third combination begins, so the
    // second is the last one filled.
    std::string cut = text.substr(0, text.find("5,0,Three")) + "\x1A" + "5,0,Three";
    const MachineTable cutTable = parseMachineText(cut);
    EXPECT_EQ(cutTable.combo(2), defaultMachineTable().combo(2));
    EXPECT_EQ(cutTable.combo(3), PayCombo{});

    // A line list shorter than 25 reads like the short file.
    EXPECT_EQ(parseMachineLines({"50"}).weightTotal, 50);
    EXPECT_EQ(parseMachineLines({}), MachineTable{});
}

}  // namespace
}  // namespace zentar::game
