// The paying-combo editor with keys typed at the console of a local call: the key
// table over all 72 fields, the entries of numbers and texts, what each kind of
// field does with what was typed, the screen after an edit, and the exit prompt
// with its three answers on a real MACHINE.DAT.

#include "game/combo_editor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/game_flow_fixture.hpp"
#include "game/machine_file.hpp"
#include "records/file_test_support.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;

// Fields 1 to 8 are the weights, with an index from 0. After them each combination takes four
// fields, pays, turns, bell and message, with an index from 1. Field 46 is 37 past field 9: 37 / 4
// is 9 remainder 1, so it is the turns of combination 10. The last field is 8 + 16 * 4 = 72.
TEST(ComboEditorFields, EveryFieldIsOneValueOfTheTable) {
    const struct {
        int field;
        FieldKind kind;
        int index;
    } cases[] = {
        {1, FieldKind::weight, 0}, {8, FieldKind::weight, 7},    {9, FieldKind::pays, 1},
        {10, FieldKind::turns, 1}, {11, FieldKind::bell, 1},     {12, FieldKind::message, 1},
        {13, FieldKind::pays, 2},  {46, FieldKind::turns, 10},   {69, FieldKind::pays, 16},
        {71, FieldKind::bell, 16}, {72, FieldKind::message, 16},
    };
    for (const auto& c : cases) {
        const EditorField f = editorField(c.field);
        EXPECT_EQ(f.kind, c.kind) << c.field;
        EXPECT_EQ(f.index, c.index) << c.field;
    }
    // The round trip covers the fields the list above leaves out: turning a field into kind and
    // index and back must give the same number.
    for (int field = 1; field <= kEditorFieldCount; ++field) {
        const EditorField f = editorField(field);
        EXPECT_EQ(editorFieldNumber(f.kind, f.index), field);
    }
}

// From each field, where E, 2, 8, 4, 6, 7, 1 and 3 lead.
TEST(ComboEditorFields, TheKeyTableOverEveryField) {
    // The order of these keys is the column order of the rows below; adding or moving a key means
    // changing each row.
    constexpr std::array<char, 8> kKeys = {'E', '2', '8', '4', '6', '7', '1', '3'};
    // E steps on by one and wraps from 72 to 1. Among the weights 2 and 8 move by one, 4 and 6 by
    // two, to the neighbouring box. Among the combinations 2 and 8 move by four, one row, and 4
    // and 6 by one. The edges are irregular: 8 leads from 10 to 6 but from 9 to 8, and 2 leads
    // from 69 to 10 but from 72 to 1. The keys 7, 1 and 3 jump to 1, 69 and 9 from everywhere.
    const std::vector<std::pair<int, std::array<int, 8>>> table = {
        {1, {2, 2, 69, 69, 3, 1, 69, 9}},     {2, {3, 3, 1, 69, 4, 1, 69, 9}},
        {3, {4, 4, 2, 1, 5, 1, 69, 9}},       {4, {5, 5, 3, 2, 6, 1, 69, 9}},
        {5, {6, 6, 4, 3, 7, 1, 69, 9}},       {6, {7, 7, 5, 4, 8, 1, 69, 9}},
        {7, {8, 8, 6, 5, 9, 1, 69, 9}},       {8, {9, 9, 7, 6, 9, 1, 69, 9}},
        {9, {10, 13, 8, 8, 10, 1, 69, 9}},    {10, {11, 14, 6, 9, 11, 1, 69, 9}},
        {11, {12, 15, 7, 10, 12, 1, 69, 9}},  {12, {13, 16, 8, 11, 13, 1, 69, 9}},
        {13, {14, 17, 9, 12, 14, 1, 69, 9}},  {14, {15, 18, 10, 13, 15, 1, 69, 9}},
        {15, {16, 19, 11, 14, 16, 1, 69, 9}}, {16, {17, 20, 12, 15, 17, 1, 69, 9}},
        {17, {18, 21, 13, 16, 18, 1, 69, 9}}, {18, {19, 22, 14, 17, 19, 1, 69, 9}},
        {19, {20, 23, 15, 18, 20, 1, 69, 9}}, {20, {21, 24, 16, 19, 21, 1, 69, 9}},
        {21, {22, 25, 17, 20, 22, 1, 69, 9}}, {22, {23, 26, 18, 21, 23, 1, 69, 9}},
        {23, {24, 27, 19, 22, 24, 1, 69, 9}}, {24, {25, 28, 20, 23, 25, 1, 69, 9}},
        {25, {26, 29, 21, 24, 26, 1, 69, 9}}, {26, {27, 30, 22, 25, 27, 1, 69, 9}},
        {27, {28, 31, 23, 26, 28, 1, 69, 9}}, {28, {29, 32, 24, 27, 29, 1, 69, 9}},
        {29, {30, 33, 25, 28, 30, 1, 69, 9}}, {30, {31, 34, 26, 29, 31, 1, 69, 9}},
        {31, {32, 35, 27, 30, 32, 1, 69, 9}}, {32, {33, 36, 28, 31, 33, 1, 69, 9}},
        {33, {34, 37, 29, 32, 34, 1, 69, 9}}, {34, {35, 38, 30, 33, 35, 1, 69, 9}},
        {35, {36, 39, 31, 34, 36, 1, 69, 9}}, {36, {37, 40, 32, 35, 37, 1, 69, 9}},
        {37, {38, 41, 33, 36, 38, 1, 69, 9}}, {38, {39, 42, 34, 37, 39, 1, 69, 9}},
        {39, {40, 43, 35, 38, 40, 1, 69, 9}}, {40, {41, 44, 36, 39, 41, 1, 69, 9}},
        {41, {42, 45, 37, 40, 42, 1, 69, 9}}, {42, {43, 46, 38, 41, 43, 1, 69, 9}},
        {43, {44, 47, 39, 42, 44, 1, 69, 9}}, {44, {45, 48, 40, 43, 45, 1, 69, 9}},
        {45, {46, 49, 41, 44, 46, 1, 69, 9}}, {46, {47, 50, 42, 45, 47, 1, 69, 9}},
        {47, {48, 51, 43, 46, 48, 1, 69, 9}}, {48, {49, 52, 44, 47, 49, 1, 69, 9}},
        {49, {50, 53, 45, 48, 50, 1, 69, 9}}, {50, {51, 54, 46, 49, 51, 1, 69, 9}},
        {51, {52, 55, 47, 50, 52, 1, 69, 9}}, {52, {53, 56, 48, 51, 53, 1, 69, 9}},
        {53, {54, 57, 49, 52, 54, 1, 69, 9}}, {54, {55, 58, 50, 53, 55, 1, 69, 9}},
        {55, {56, 59, 51, 54, 56, 1, 69, 9}}, {56, {57, 60, 52, 55, 57, 1, 69, 9}},
        {57, {58, 61, 53, 56, 58, 1, 69, 9}}, {58, {59, 62, 54, 57, 59, 1, 69, 9}},
        {59, {60, 63, 55, 58, 60, 1, 69, 9}}, {60, {61, 64, 56, 59, 61, 1, 69, 9}},
        {61, {62, 65, 57, 60, 62, 1, 69, 9}}, {62, {63, 66, 58, 61, 63, 1, 69, 9}},
        {63, {64, 67, 59, 62, 64, 1, 69, 9}}, {64, {65, 68, 60, 63, 65, 1, 69, 9}},
        {65, {66, 69, 61, 64, 66, 1, 69, 9}}, {66, {67, 70, 62, 65, 67, 1, 69, 9}},
        {67, {68, 71, 63, 66, 68, 1, 69, 9}}, {68, {69, 72, 64, 67, 69, 1, 69, 9}},
        {69, {70, 10, 65, 68, 70, 1, 69, 9}}, {70, {71, 11, 66, 69, 71, 1, 69, 9}},
        {71, {72, 12, 67, 70, 72, 1, 69, 9}}, {72, {1, 1, 68, 71, 1, 1, 69, 9}},
    };
    // Stops the test if a row is missing, since the loop below checks only the fields that are
    // listed.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kEditorFieldCount));
    for (const auto& [field, expected] : table) {
        for (std::size_t k = 0; k < kKeys.size(); ++k)
            EXPECT_EQ(fieldAfterKey(field, kKeys[k]), expected[k]) << field << " " << kKeys[k];
        // A small e must lead to the same field as the capital.
        EXPECT_EQ(fieldAfterKey(field, 'e'), expected[0]) << field;
        // Keys without a meaning leave the field where it is, among them ENTER and backspace,
        // which matter only inside an entry.
        for (char other : {'0', '5', '9', 'x', '\r', '\b', ' '})
            EXPECT_EQ(fieldAfterKey(field, other), field) << field << " " << other;
    }
}

// Runs the real editor on `machine` with a scripted keyboard. A step is a string of keys with an
// optional callback, which sees the screen before the step's own keys act: one attached to kEsc
// still finds the editor and not the exit prompt.
class ComboEditor : public GameFlowTest {
  protected:
    ComboEditor() { door.call.ansiEnabled = true; }

    // Runs the editor over the script; true when it returned.
    bool edit(std::vector<Step> steps) {
        script(std::move(steps));
        // The result is false when the call ended before the editor came back, as in the
        // inactivity test.
        return helpers::returns([&] { editMachineTable(door, machine); });
    }
    std::uint8_t attr(int column, int r) const { return door.console.video.attribute(column, r); }
    int cursorColumn() const { return door.console.window.column(); }
    int cursorRow() const { return door.console.window.row(); }

    // The editor changes this table in place, so tests that loop over cases must set it back
    // before each run.
    MachineTable machine = defaultMachineTable();
};

// The entries end on their own once the field is full, so the key after the last
// place is read by the editor again.
TEST_F(ComboEditor, AnEntryEndsWhenItsFieldIsFull) {
    // A finished entry moves on to the next field. "e12" fills cherry's two places and lands on
    // lemon, so the next e edits lemon and needs ENTER after its single digit. Then 3 jumps to
    // field 9, where "123" and "45" each end their entry without ENTER.
    ASSERT_TRUE(edit({{"e12e3\r"},       // weights of cherry and lemon: 2 digits
                      {"3e123e45e9\r"},  // One Cherry: pays 3 digits, turns 2, bell
                      {kEsc},
                      {"c"}}));
    EXPECT_EQ(machine.weights[0], 12);
    EXPECT_EQ(machine.weights[1], 3);
    // The new total is the sum of the weights, 40, where the default table had 50.
    EXPECT_EQ(machine.weightTotal, 12 + 3 + 8 + 6 + 4 + 4 + 2 + 1);
    EXPECT_EQ(machine.combo(1).pays, 123);
    EXPECT_EQ(machine.combo(1).turns, 45);
    EXPECT_EQ(machine.combo(1).bell, 9);
}

TEST_F(ComboEditor, WhatEachFieldKeepsOfAnEntry) {
    struct Case {
        const char* name;
        const char* keys;  // typed at field 1 after `to` moved there
        // Sent as the first step: "3" jumps to field 9, and each 6 after it goes one field right,
        // so "366" reaches the bell.
        const char* to;
        int field;
        std::function<std::int32_t(const MachineTable&)> value;
        std::int32_t expected;
    };
    const auto pays1 = [](const MachineTable& m) { return m.combo(1).pays; };
    const auto turns1 = [](const MachineTable& m) { return m.combo(1).turns; };
    const auto bell1 = [](const MachineTable& m) { return m.combo(1).bell; };
    const auto weight0 = [](const MachineTable& m) { return m.weights[0]; };
    // An entry keeps the old value until a digit is typed. Backspace only moves back and erases
    // nothing: "1", backspace, ENTER still gives 1, while a digit typed there replaces it. Bells
    // are held between 1 and 29, so 35 becomes 29 and 00 becomes 1, but turns may be 0.
    const Case cases[] = {
        {"pays typed", "e7\r", "3", 9, pays1, 7},
        {"pays with a leading zero", "e007", "3", 9, pays1, 7},
        {"pays ENTER keeps", "e\r", "3", 9, pays1, 1},
        {"turns typed", "e5\r", "36", 10, turns1, 5},
        {"turns 0", "e0\r", "36", 10, turns1, 0},
        {"bell typed", "e7\r", "366", 11, bell1, 7},
        {"bell above 29", "e35", "366", 11, bell1, 29},
        {"bell 0", "e00", "366", 11, bell1, 1},
        {"backspace then a digit overtypes", "e1\b2\r", "", 1, weight0, 2},
        {"backspace then ENTER keeps the digit", "e1\b\r", "", 1, weight0, 1},
        {"backspace at the start does nothing", "e\b\b4\r", "", 1, weight0, 4},
        {"letters are ignored", "ex9y\r", "", 1, weight0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine = defaultMachineTable();
        // Once an entry has been opened, ESC leads to the exit prompt, so the script must answer
        // it. The c leaves the edits in `machine` for the check.
        ASSERT_TRUE(edit({{c.to}, {c.keys}, {kEsc}, {"c"}}));
        EXPECT_EQ(c.value(machine), c.expected);
    }
}

TEST_F(ComboEditor, AWeightEditSetsTheTotalToTheSumOfTheWeights) {
    // The other weights add up to 40, so the total ends as 40 plus the lemon's weight, whatever it
    // was before. The stored 40 is below the real sum of 50 and is put right even when ENTER or
    // ESC keeps the weight. 99 for the old 10 gives 50 - 10 + 99 = 139.
    const struct {
        const char* name;
        std::uint16_t totalBefore;
        const char* keys;  // at the lemon's weight (field 2), 10 before
        std::uint16_t lemon;
        std::uint16_t total;
    } cases[] = {
        {"ENTER raises a smaller total", 40, "e\r", 10, 50},
        {"ESC raises it too", 40, "e5\x1b", 10, 50},
        {"0 lowers it by the old weight", 50, "e0\r", 0, 40},
        {"a larger weight", 50, "e99", 99, 139},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine = defaultMachineTable();
        machine.weightTotal = c.totalBefore;
        std::vector<std::string> slashes;
        ASSERT_TRUE(edit({{"2"},
                          {c.keys},
                          {kEsc,
                           [&] {
                               // These are the slash columns of the four boxes. Each of the eight
                               // weights shows the total, so one edit has to redraw it in eight
                               // places.
                               for (int column : {15, 35, 55, 75})
                                   for (int r : {1, 2})
                                       slashes.push_back(at(column, r, 4));
                           }},
                          {"c"}}));
        EXPECT_EQ(machine.weights[1], c.lemon);
        EXPECT_EQ(machine.weightTotal, c.total);
        // The total takes three places after the slash, so two digits are followed by a blank:
        // "/50 " against "/139".
        const std::string shown = "/" + std::to_string(c.total) + (c.total < 100 ? " " : "");
        EXPECT_EQ(slashes, std::vector<std::string>(8, shown));
    }
}

TEST_F(ComboEditor, ABellOf40FromTheFileBecomes29OnEAndEnter) {
    // 40 fits the bell's three places but lies above the limit of 29. Opening the entry and
    // pressing ENTER applies the limit though nothing was typed, both in the table and on the
    // screen.
    machine.combo(1).bell = 40;
    std::string shown;
    ASSERT_TRUE(edit({{"366"}, {"e\r"}, {kEsc, [&] { shown = at(36, 6, 3); }}, {"c"}}));
    EXPECT_EQ(machine.combo(1).bell, 29);
    EXPECT_EQ(shown, " 29");
}

TEST_F(ComboEditor, MessagesAreTakenAsTyped) {
    // A message is limited to 31 characters, the cells from column 42 to the frame. The long case
    // types 32: the 31st ends the entry, and the final 3 is read by the editor as a jump.
    // Backspace moves back without erasing, so after "Hey" two of them put the o over the e. A
    // lone character gets a blank after it, and an entry of two blanks counts as nothing typed.
    const struct {
        const char* name;
        const char* keys;
        const char* message;
    } cases[] = {
        {"one character keeps its trailing blank", "eA\r", "A "},
        {"two characters", "eAb\r", "Ab"},
        {"backspace then ENTER keeps what was typed", "eHey\b\r", "Hey"},
        {"backspace overtypes", "eHey\b\bo\r", "Hoy"},
        {"ESC keeps the old message", "eNew\x1b", "A Cherry!"},
        {"ENTER at once keeps the old message", "e\r", "A Cherry!"},
        {"two blanks keep the old message", "e  \r", "A Cherry!"},
        {"a comma is refused", "eOne, two\r", "One two"},
        {"blanks inside and after", "e a b \r", " a b "},
        {"31 characters end the entry", "eabcdefghijklmnopqrstuvwxyz123453",
         "abcdefghijklmnopqrstuvwxyz12345"},
        {"~ and controls are not taken", "eA~\tB\r", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine = defaultMachineTable();
        // 3 and three times 6 reach the message in field 12; 4 steps back to the bell and the
        // second step's 6 returns.
        ASSERT_TRUE(edit({{"36664"}, {"6"}, {c.keys}, {kEsc}, {"c"}}));
        EXPECT_EQ(machine.combo(1).message, c.message);
    }
}

// Each edit redraws its own field over the whole span the old value took.
TEST_F(ComboEditor, AnEditLeavesNoCharacterOfTheOldValue) {
    // The old values fill their places completely, so a redraw that is too short would leave
    // digits or letters behind. The total of 134 matches the weights: 99 for cherry and 35 for the
    // rest.
    machine.combo(1) = {100, 100, 200, std::string(40, 'm')};
    machine.weight(ReelSymbol::cherry) = 99;
    machine.weightTotal = 134;
    std::vector<std::string> shown;
    ASSERT_TRUE(
        edit({{"e15"},    // cherry 99 -> 15: total 134 -> 50
              {"3e5\r"},  // pays 100 -> 5
              {"e5\r"},   // turns 100 -> 5
              {"e7\r"},   // bell 200 -> 7
              {"eHi\r"},
              {kEsc,
               [&] {
                   // The three numbers are read from one cell before their span, to catch a stray
                   // character on the left. The message is read over 32 cells, its 31 and the
                   // frame.
                   shown = {at(11, 1, 9), at(21, 6, 6), at(28, 6, 4), at(35, 6, 4), at(42, 6, 32)};
               }},
              {"c"}}));
    EXPECT_EQ(shown, (std::vector<std::string>{": 15/50 │", "   5:1", "   5", "   7",
                                               "Hi" + std::string(29, ' ') + "│"}));
    EXPECT_EQ(machine.combo(1), (PayCombo{5, 5, 7, "Hi"}));
}

TEST_F(ComboEditor, TheCursorStandsOnTheCurrentField) {
    // The cursor stands on the first character of the value, so its column depends on the digits:
    // pays of 1 put it at 24, 25 at 23. For "368" the way is 9, 10, then up to field 6. In the
    // last case the finished entry has already moved from 69 on to 70.
    const struct {
        const char* keys;
        int column;
        int row;
    } cases[] = {
        {"", 13, 1},        // field 1
        {"2", 13, 2},       // field 2
        {"6", 33, 1},       // field 3
        {"3", 24, 6},       // field 9: One Cherry's pays
        {"1", 23, 21},      // field 69: Bars Across' pays, 25
        {"12", 31, 6},      // field 10
        {"8", 23, 21},      // from field 1 to 69
        {"36", 31, 6},      // field 10
        {"368", 53, 2},     // field 6: the bell symbol's weight
        {"1e7\r", 31, 21},  // field 70: after the edit of pays, Bars Across' turns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        machine = defaultMachineTable();
        int column = 0;
        int r = 0;
        ASSERT_TRUE(edit({{c.keys},
                          {kEsc,
                           [&] {
                               // Read before ESC acts, while the editor still waits at the field.
                               column = cursorColumn();
                               r = cursorRow();
                           }},
                          {"c"}}));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(r, c.row);
    }
}

TEST_F(ComboEditor, EscapeAtOnceReturnsWithoutThePrompt) {
    std::string row23;
    // The script holds no answer on purpose: without an opened entry ESC must return at once, and
    // a prompt would be left waiting for a key.
    ASSERT_TRUE(edit({{kEsc, [&] { row23 = row(23); }}}));
    EXPECT_NE(row23.find("<E>Edit"), std::string::npos);
    EXPECT_EQ(machine, defaultMachineTable());
    // Read after the return: the editor's last screen is still there.
    EXPECT_NE(row(23).find("<E>Edit"), std::string::npos) << "no prompt was drawn";
    EXPECT_FALSE(rowHas(10, "<R>eset"));
    EXPECT_FALSE(dir.exists("MACHINE.DAT"));
}

TEST_F(ComboEditor, EWithoutAChangeShowsThePromptAndOnlyItsKeysAnswer) {
    std::string prompt;
    std::string afterOtherKeys;
    std::uint8_t promptAttr = 0;
    // Opening an entry and pressing ENTER is enough to bring up the prompt, even though the table
    // stays equal to the default.
    ASSERT_TRUE(edit({{"e\r"},
                      {kEsc},
                      {"xq5",
                       [&] {
                           prompt = at(9, 10, 64);
                           promptAttr = attr(9, 10);
                       }},
                      {"C", [&] { afterOtherKeys = at(9, 10, 64); }}}));
    EXPECT_EQ(prompt, kEditorExitPrompt);
    EXPECT_EQ(promptAttr, 0x0B);
    EXPECT_EQ(afterOtherKeys, prompt) << "x, q and 5 answer nothing";
    EXPECT_EQ(machine, defaultMachineTable());
    // The editor's weight boxes are gone from row 1, so the prompt is not drawn over the old
    // screen.
    EXPECT_EQ(row(1).find_first_not_of(' '), std::string::npos) << "the prompt's screen";
}

// The editor and its entries wait in readKey, whose inactivity limit ends the call.
TEST_F(ComboEditor, TheInactivityLimitEndsTheCallInTheEditorAndItsEntries) {
    // The three scripts run dry in different places: at a field, inside a number entry, and inside
    // a message entry.
    for (const char* keys : {"", "e1", "3666eAb"}) {
        SCOPED_TRACE(keys);
        // Taken anew for each case, because the clock keeps the time that the earlier cases used
        // up.
        const platform::TimeOfDay started = clock.timeOfDay();
        EXPECT_FALSE(edit({{keys}}));
        // Compared in minutes since midnight; more than 2 apart means that the limit took at least
        // three minute steps to end the call.
        EXPECT_GT(clock.timeOfDay().hour * 60 + clock.timeOfDay().minute,
                  started.hour * 60 + started.minute + 2)
            << "three idle minutes";
        // The notice is searched for in all 25 rows, so the test does not depend on where it is
        // printed.
        bool shown = false;
        for (int r = 1; r <= 25; ++r)
            shown = shown || rowHas(r, "Keyboard input time has expired!");
        EXPECT_TRUE(shown);
    }
}

TEST_F(ComboEditor, TheEditsApplyAtOnce) {
    MachineTable seen;
    // The copy is taken before ESC is read and thus before the prompt is answered, so it cannot
    // owe its value to c.
    ASSERT_TRUE(edit({{"3e9\r"}, {kEsc, [&] { seen = machine; }}, {"c"}}));
    EXPECT_EQ(seen.combo(1).pays, 9) << "while the editor still runs";
}

// The exit prompt's answers with a MACHINE.DAT on disk that differs from the table
// in use.
class ComboEditorPrompt : public ComboEditor {
  protected:
    ComboEditorPrompt() {
        // This message makes the file differ from the defaults that `machine` starts with;
        // otherwise Reset could not be told from a return to the defaults.
        onDisk.combo(16).message = "On disk";
        dir.write("MACHINE.DAT", machineFileText(onDisk));
    }
    // The edits of tests/fixtures/machine/edited.dat, then ESC and `answer`.
    bool editAndAnswer(const char* answer) {
        // "e20" fills cherry and moves to lemon, where ENTER keeps 10. Then 3 jumps to One
        // Cherry's pays: 7 with ENTER, 12 for the turns, 40 for the bell, which is held at 29, and
        // the message "Hi!".
        return edit({{"e20"}, {"e\r"}, {"3e7\re12e40eHi!\r"}, {kEsc}, {answer}});
    }
    MachineTable onDisk = defaultMachineTable();
};

TEST_F(ComboEditorPrompt, SaveWritesTheTableAsMachineDat) {
    ASSERT_TRUE(editAndAnswer("s"));
    const std::string fixture = helpers::fixtureBytes("machine/edited.dat");
    // An empty fixture would make the comparison below worthless, so the test stops here.
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(dir.read("MACHINE.DAT"), fixture);
    MachineTable again;
    // Reading the file back shows that it holds the whole table in use, so the "On disk" message
    // has been replaced as well.
    readMachineFile(door.files, again);
    EXPECT_EQ(again, machine);
}

TEST_F(ComboEditorPrompt, ResetGivesTheFilesTableBack) {
    ASSERT_TRUE(editAndAnswer("R"));
    // The edits are gone and combination 16 carries the file's message, which `machine` did not
    // have before: Reset reads the file and does not merely undo the edits.
    EXPECT_EQ(machine, onDisk);
    EXPECT_EQ(dir.read("MACHINE.DAT"), machineFileText(onDisk));
}

TEST_F(ComboEditorPrompt, ContinueKeepsTheEditsForThisRunOnly) {
    ASSERT_TRUE(editAndAnswer("c"));
    EXPECT_EQ(machine.weights[0], 20);
    EXPECT_EQ(machine.combo(1), (PayCombo{7, 12, 29, "Hi!"}));
    EXPECT_EQ(dir.read("MACHINE.DAT"), machineFileText(onDisk)) << "the file is untouched";
    // A second table is loaded as a later start would do it. It must get the file's values, since
    // the edits live only in `machine`.
    MachineTable nextStart;
    loadMachineTable(door.files, nextStart);
    EXPECT_EQ(nextStart, onDisk);
}

}  // namespace
}  // namespace zentar::game
