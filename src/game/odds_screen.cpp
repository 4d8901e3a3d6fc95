/*
 * Paints the odds table with absolute cursor positions, the frame first and the figures over it.
 * The figures come in as two plain columns, which paysColumn and turnsColumn copy out of a
 * MachineTable, so the drawing itself never touches the table. Array index, combination number and
 * screen row are tied together: index i - 1, combination i, row i + 4.
 */
#include "game/odds_screen.hpp"

#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

constexpr int kFrameColumn = 20;
constexpr std::string_view kFrameTop = "┌─────────────────────┬──────────┬───────┐"_cp437;
constexpr std::string_view kFrameMiddle = "│                     │          │       │"_cp437;
constexpr std::string_view kFrameBottom = "└─────────────────────┴──────────┴───────┘"_cp437;

// The column a number starts at so that up to three digits end in `lastColumn`.
int alignedColumn(std::int16_t value, int lastColumn) {
    // With lastColumn 48, the value 100 starts at column 46, 25 at 47 and 7 at 48. Zero counts as
    // one digit.
    if (value >= 100) return lastColumn - 2;
    if (value >= 10) return lastColumn - 1;
    return lastColumn;
}

void writeAt(door::Output& out, int column, int row, int foreground, std::string_view text) {
    door::gotoXY(out, column, row);
    door::setColor(out, foreground, pc::kBlack);
    door::writeText(out, text);
}

}  // namespace

void drawOdds(door::Output& out, const ComboColumn& pays, const ComboColumn& turns) {
    // Many terminals fill a cleared screen with the current background, so black is set before the
    // clearing.
    door::setColor(out, pc::kBlack, pc::kBlack);
    door::clearScreen(out);
    door::setColor(out, pc::kLightRed, pc::kBlack);
    writeCentered(out, 1, "All wins read from left to right!");

    writeAt(out, 25, 3, 7, "Paying Combo");
    writeAt(out, 46, 3, 2, "Pays");
    writeAt(out, 55, 3, 3, "Turns");

    door::setColor(out, pc::kBlue, pc::kBlack);
    door::gotoXY(out, kFrameColumn, 4);
    door::writeLine(out, kFrameTop);
    // Rows 5 to 20 hold sixteen entries, the last being combination 16 on row 16 + 4 = 20. The
    // bounds are fixed numbers, so a change of kComboCount needs the frame changed too. The blanks
    // in each middle row would wipe out entries drawn earlier, so the frame has to come before
    // them.
    for (int row = 5; row <= 20; ++row) {
        door::gotoXY(out, kFrameColumn, row);
        door::writeLine(out, kFrameMiddle);
    }
    door::gotoXY(out, kFrameColumn, 21);
    door::writeLine(out, kFrameBottom);

    for (int i = 1; i <= kComboCount; ++i) {
        const int row = i + 4;
        const std::int16_t pay = pays[static_cast<std::size_t>(i - 1)];
        const std::int16_t turn = turns[static_cast<std::size_t>(i - 1)];
        writeAt(out, 22, row, 15, comboName(i));
        door::setColor(out, pc::kLightGreen, pc::kBlack);
        door::gotoXY(out, alignedColumn(pay, 48), row);
        door::writeInteger(out, pay);
        writeAt(out, 49, row, 15, ":1");
        door::gotoXY(out, alignedColumn(turn, 58), row);
        door::setColor(out, pc::kLightCyan, pc::kBlack);
        door::writeInteger(out, turn);
    }

    door::setColor(out, pc::kLightMagenta, pc::kBlack);
    writeCentered(out, 23, "Press <Any Key> to return to Main Menu");
}

// Combinations are numbered from 1 but the array starts at 0, so combination 1 goes to index 0.
// The result is a copy: later changes to the table do not reach it.
ComboColumn paysColumn(const MachineTable& table) {
    ComboColumn column{};
    for (int i = 1; i <= kComboCount; ++i)
        column[static_cast<std::size_t>(i - 1)] = table.combo(i).pays;
    return column;
}

ComboColumn turnsColumn(const MachineTable& table) {
    ComboColumn column{};
    for (int i = 1; i <= kComboCount; ++i)
        column[static_cast<std::size_t>(i - 1)] = table.combo(i).turns;
    return column;
}

}  // namespace zentar::game
