/*
 * Draws the editor's screen: the fixed frame as running lines, then headings, labels and values
 * placed over it by column and row. Each value goes through drawFieldValue, which takes its span
 * from fieldSpan and its text from fieldText, pads it with fitted and records where it starts in
 * the caller's positions. The frame has to come first, since it clears the screen and leaves the
 * white that the first symbol's text starts from. The machine table is only read.
 */
#include "game/combo_editor_screen.hpp"

#include <string>
#include <string_view>

#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"
#include "support/text_helpers.hpp"

namespace zentar::game {

using namespace platform::literals;

using namespace pc;

namespace {

constexpr std::string_view kBoxSides =
    "│                 │                   │                   │                   │"_cp437;
constexpr std::string_view kBoxBottom =
    "└────┬────────────┴───────────────────┴───────────────────┴─────────────┬─────┘"_cp437;
// The sides stand on columns 6 and 73, under the two tees of kBoxBottom, which leaves columns 7 to
// 72 for the table. A message, 31 wide from column 42, uses them up to the last.
constexpr std::string_view kTableSides =
    "     │                                                                  │"_cp437;
constexpr std::string_view kTableDivider =
    "     ├──────────────────────────────────────────────────────────────────┤"_cp437;
constexpr std::string_view kTableBottom =
    "     └──────────────────────────────────────────────────────────────────┘"_cp437;
constexpr std::string_view kKeyHelp =
    "<E>Edit <2/8>Next/Prev <4/6>Next/Prev Field  <ESC> Exit/Save";

constexpr int kBoxCount = 4;
constexpr int kFirstBoxColumn = 2;
constexpr int kBoxWidth = 20;  // from one box's start column to the next one's
// The offsets count from a box's start column. In the first box, which starts at 2, the colon
// stands at 11, the weight at 13 and 14, the slash at 15 and the total at 16 to 18, right up to
// the frame's line at 19.
constexpr int kColonOffset = 9;
constexpr int kWeightOffset = 11;
constexpr int kSlashOffset = 13;
constexpr int kTotalWidth = 3;
constexpr int kHeadingRow = 4;
constexpr int kFirstComboRow = 6;
constexpr int kNameColumn = 7;
constexpr int kRatioColumn = 25;
constexpr int kKeyHelpRow = 23;
// The combination columns: where each value's span starts, and where its entry
// runs when that differs.
constexpr int kPaysColumn = 22;
constexpr int kTurnsColumn = 29;
constexpr int kTurnsEntryColumn = 30;
constexpr int kBellColumn = 36;
constexpr int kBellEntryColumn = 37;
constexpr int kMessageColumn = 42;
constexpr int kNumberWidth = 3;
constexpr int kWeightWidth = 2;
constexpr int kShortEntryWidth = 2;  // weights, turns and bells take two digits
constexpr int kMessageWidth = 31;
constexpr int kLastFrameRow = 22;

enum class Align { left, right };

// Where a field's value is drawn: its span and how the value sits in it.
struct FieldSpan {
    int column;
    int row;
    int width;
    Align align;
    int color;
};

// Integer division pairs the symbols, two to a box: symbol 5 gives 2 + 20 * 2 = 42, the third box,
// and weightRow puts it on row 2.
int boxStartColumn(int symbol) {
    return kFirstBoxColumn + kBoxWidth * (symbol / 2);
}

int weightRow(int symbol) {
    return 1 + symbol % 2;
}

FieldSpan fieldSpan(int field) {
    const EditorField f = editorField(field);
    // Holds for combinations only: number 16 lands on row 21, the last above the bottom line. A
    // weight's index is a symbol code from 0, so its case takes the row from weightRow instead.
    const int row = kFirstComboRow + f.index - 1;
    switch (f.kind) {
        case FieldKind::weight:
            return {boxStartColumn(f.index) + kWeightOffset, weightRow(f.index), kWeightWidth,
                    Align::left, kLightCyan};
        case FieldKind::pays:
            return {kPaysColumn, row, kNumberWidth, Align::right, kLightGreen};
        case FieldKind::turns:
            return {kTurnsColumn, row, kNumberWidth, Align::right, kLightCyan};
        case FieldKind::bell:
            return {kBellColumn, row, kNumberWidth, Align::right, kLightRed};
        case FieldKind::message:
            break;
    }
    return {kMessageColumn, row, kMessageWidth, Align::left, kLightBlue};
}

// `text` placed in a span of `width` columns: padded with blanks on the side the
// alignment leaves free, or, when it is too wide, a number becomes `width` stars
// and a text its first `width` characters.
std::string fitted(std::string text, int width, Align align, bool number) {
    const auto columns = static_cast<std::size_t>(width);
    // A number is not cut like a text, because 1234 cut to 123 would read as a real value.
    // Returning here also keeps the unsigned subtraction below from wrapping round.
    if (text.size() > columns) return number ? std::string(columns, '*') : text.substr(0, columns);
    const std::string blanks(columns - text.size(), ' ');
    return align == Align::left ? text + blanks : blanks + text;
}

// The text of field `field`'s value, and whether it is a number.
std::pair<std::string, bool> fieldText(const MachineTable& machine, int field) {
    const EditorField f = editorField(field);
    switch (f.kind) {
        case FieldKind::weight:
            return {support::intToText(machine.weights[static_cast<std::size_t>(f.index)]), true};
        case FieldKind::pays:
            return {support::intToText(machine.combo(f.index).pays), true};
        case FieldKind::turns:
            return {support::intToText(machine.combo(f.index).turns), true};
        case FieldKind::bell:
            return {support::intToText(machine.combo(f.index).bell), true};
        case FieldKind::message:
            break;
    }
    return {machine.combo(f.index).message, false};
}

void writeAt(door::Output& out, int column, int row, std::string_view text) {
    door::gotoXY(out, column, row);
    door::writeText(out, text);
}

// The padding wipes the digits of an earlier total: going from 100 to 98 writes "98" and a blank
// over the old last digit.
std::string totalText(std::uint16_t total) {
    return fitted(support::intToText(total), kTotalWidth, Align::left, true);
}

// Each row in turn: the symbol, ": ", the weight, "/" and the total. A symbol's
// text sets only some of its colours, so the rest come from the colour in force:
// the total's cyan of the row before it (white, from the frame, for the first).
void drawWeightBoxes(door::Output& out, const MachineTable& machine, FieldPositions& positions) {
    const std::string total = "/" + totalText(machine.weightTotal);
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        const int column = boxStartColumn(symbol);
        const int row = weightRow(symbol);
        writeAt(out, column, row, symbolText(static_cast<ReelSymbol>(symbol)));
        writeAt(out, column + kColonOffset, row, ": ");
        drawFieldValue(out, machine, editorFieldNumber(FieldKind::weight, symbol), positions);
        // drawFieldValue has left the weight's light cyan in force, so cyan is set again for the
        // total and for the symbol that starts the next row.
        door::setColor(out, kCyan, kBlack);
        writeAt(out, column + kSlashOffset, row, total);
    }
}

void drawHeadings(door::Output& out) {
    door::setColor(out, kLightGrey, kBlack);
    writeAt(out, kNameColumn + 1, kHeadingRow, " Paying Combo");
    door::setColor(out, kGreen, kBlack);
    writeAt(out, kPaysColumn + 1, kHeadingRow, "Pays");
    door::setColor(out, kCyan, kBlack);
    writeAt(out, kTurnsColumn, kHeadingRow, "Turns");
    door::setColor(out, kRed, kBlack);
    door::gotoXY(out, kBellColumn, kHeadingRow);
    door::writeLine(out, "Bell");
    door::setColor(out, kBlue, kBlack);
    writeAt(out, kMessageColumn, kHeadingRow, "          Message");
}

void drawComboRow(door::Output& out, const MachineTable& machine, int combo,
                  FieldPositions& positions) {
    const int row = kFirstComboRow + combo - 1;
    door::setColor(out, kWhite, kBlack);
    writeAt(out, kNameColumn, row, comboName(combo));
    drawFieldValue(out, machine, editorFieldNumber(FieldKind::pays, combo), positions);
    // Pays end on column 24 in light green; the white ":1" at 25 joins their last digit, so pays
    // of 5 read as 5:1.
    door::setColor(out, kWhite, kBlack);
    writeAt(out, kRatioColumn, row, ":1");
    for (FieldKind kind : {FieldKind::turns, FieldKind::bell, FieldKind::message})
        drawFieldValue(out, machine, editorFieldNumber(kind, combo), positions);
}

}  // namespace

// Turns and bells are drawn three wide but typed two wide, so their entry starts one column into
// the span: turns fill 29 to 31 and are typed at 30 and 31, where a right-aligned two-digit value
// stands.
FieldEntry fieldEntry(int field) {
    const FieldSpan span = fieldSpan(field);
    switch (editorField(field).kind) {
        case FieldKind::weight:
            return {span.column, span.row, kShortEntryWidth};
        case FieldKind::pays:
            return {kPaysColumn, span.row, kNumberWidth};
        case FieldKind::turns:
            return {kTurnsEntryColumn, span.row, kShortEntryWidth};
        case FieldKind::bell:
            return {kBellEntryColumn, span.row, kShortEntryWidth};
        case FieldKind::message:
            break;
    }
    return {kMessageColumn, span.row, kMessageWidth};
}

void drawEditorFrame(door::Output& out) {
    door::setColor(out, kWhite, kBlack);
    door::clearScreen(out);
    door::setColor(out, kBlue, kBlack);
    // The frame's lines rely on the cursor starting at the top left and on each line end. Values
    // go to fixed rows, so one line more or less here would put the frame out of step with them.
    door::writeLine(out, kBoxSides);
    door::writeLine(out, kBoxSides);
    door::writeLine(out, kBoxBottom);
    door::writeLine(out, kTableSides);
    door::writeLine(out, kTableDivider);
    for (int row = kFirstComboRow; row < kLastFrameRow; ++row)
        door::writeLine(out, kTableSides);
    door::writeText(out, kTableBottom);
    door::setColor(out, kWhite, kBlack);
}

// Fills all 72 positions: 8 from the weight boxes and 4 from each of the 16 combination rows.
void drawComboTable(door::Output& out, const MachineTable& machine, FieldPositions& positions) {
    drawWeightBoxes(out, machine, positions);
    drawHeadings(out);
    for (int combo = 1; combo <= kComboCount; ++combo)
        drawComboRow(out, machine, combo, positions);
    door::setColor(out, kLightMagenta, kBlack);
    writeCentered(out, kKeyHelpRow, kKeyHelp);
}

void drawFieldValue(door::Output& out, const MachineTable& machine, int field,
                    FieldPositions& positions) {
    const FieldSpan span = fieldSpan(field);
    const auto [text, number] = fieldText(machine, field);
    const std::string shown = fitted(text, span.width, span.align, number);
    const std::size_t start = shown.find_first_not_of(' ');
    // A right-aligned value starts after its padding: turns of 5 have two blanks before the digit,
    // so the recorded column is 29 + 2 = 31. A left-aligned value records the span's start, even
    // when a message begins with blanks.
    const int column = span.align == Align::right && start != std::string::npos
                           ? span.column + static_cast<int>(start)
                           : span.column;
    door::setColor(out, span.color, kBlack);
    writeAt(out, span.column, span.row, shown);
    // Fields count from 1 and the array from 0, so field 72 is stored at index 71.
    positions[static_cast<std::size_t>(field - 1)] = {column, span.row};
}

// The total comes from the caller, so it must be summed before the call. All eight marks show the
// same total and are rewritten together.
void drawWeightTotals(door::Output& out, std::uint16_t total) {
    door::setColor(out, kCyan, kBlack);
    const std::string text = totalText(total);
    for (int box = 0; box < kBoxCount; ++box) {
        for (int row = 1; row <= 2; ++row)
            writeAt(out, kFirstBoxColumn + kBoxWidth * box + kSlashOffset, row, "/" + text);
    }
}

// Leaves the recorded position as it was; drawFieldValue puts a value back and updates it.
void blankFieldSpan(door::Output& out, int field) {
    const FieldSpan span = fieldSpan(field);
    writeAt(out, span.column, span.row, std::string(static_cast<std::size_t>(span.width), ' '));
}

}  // namespace zentar::game
