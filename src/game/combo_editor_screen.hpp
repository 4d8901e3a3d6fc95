#pragma once
// The paying-combo editor's screen: the blue frame, four boxes of two reel weights
// each on rows 1 and 2 (every weight followed by "/" and the total), the column
// headings on row 4, combinations 1 to 16 on rows 6 to 21 and the key help on row
// 23. Drawing only; the editor reads the keys (combo_editor.hpp).
//
// Every value has a span of columns of its own, and drawing a value always fills
// its whole span, so a shorter new value never stands next to digits of a longer
// old one:
//   weight   3 columns after ": " (13, 33, 53, 73), 2 wide, from the left
//   total    after each "/" (16, 36, 56, 76), 3 wide, from the left
//   pays     columns 22 to 24, right-aligned on 24
//   turns    columns 29 to 31, right-aligned on 31
//   bell     columns 36 to 38, right-aligned on 38
//   message  columns 42 to 72, from the left
// A number whose digits do not fit its span (a weight above 99, a total above 999,
// pays or turns above 999 or below -99, as MACHINE.DAT may hold) fills the span
// with "*", and a message longer than 31 characters shows its first 31: nothing
// drawn ever runs into a neighbour or over the frame. The values themselves are
// never changed by drawing.

#include <array>

#include "door/output.hpp"
#include "game/combo_editor_fields.hpp"
#include "game/machine_table.hpp"

namespace zentar::game {

// Where the cursor stands for a field: the first column of its drawn value, and
// its row.
struct FieldPosition {
    int column = 0;
    int row = 0;
};
// Field 1 first.
using FieldPositions = std::array<FieldPosition, kEditorFieldCount>;

// Where a field's entry runs and how many characters it takes.
struct FieldEntry {
    int column = 0;
    int row = 0;
    int width = 0;
};

// The entry of `field`: a weight at its position, pays at column 22, turns at 30,
// bell at 37, a message at 42; 2 characters for a weight, turns and bell, 3 for
// pays, 31 for a message.
FieldEntry fieldEntry(int field);

// White on black, the screen cleared and the cursor put at its top left (which not
// every terminal does on clearing), the frame in blue on black (rows 1 to 21
// each with a line end, row 22 without), then white on black again.
void drawEditorFrame(door::Output& out);

// The weight boxes, the headings, the sixteen combination rows and the key help of
// `machine`, and the position of every field in `positions`.
void drawComboTable(door::Output& out, const MachineTable& machine, FieldPositions& positions);

// Rewrites field `field`'s value over its whole span in the field's colour (weights
// light cyan, pays light green, turns light cyan, bells light red, messages light
// blue) and records where it now starts in `positions`.
void drawFieldValue(door::Output& out, const MachineTable& machine, int field,
                    FieldPositions& positions);

// Rewrites the weight total after each of the eight "/" marks, in cyan.
void drawWeightTotals(door::Output& out, std::uint16_t total);

// Blanks the span of field `field` in the current colour.
void blankFieldSpan(door::Output& out, int field);

}  // namespace zentar::game
