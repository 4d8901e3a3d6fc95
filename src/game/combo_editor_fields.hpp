#pragma once
// The fields of the paying-combo editor and how its movement keys walk them.
// Fields are numbered 1 to 72: 1 to 8 are the weights of symbols 0 to 7, and
// combination k (1 to 16) owns fields 9 + 4(k - 1) to 12 + 4(k - 1), its pays,
// turns, bell and message in that order. On the screen the weights stand in four
// boxes of two and each combination on a row of its own, so the fields form the
// columns weights, pays, turns, bells and messages.

namespace zentar::game {

inline constexpr int kEditorFieldCount = 72;
inline constexpr int kFirstComboField = 9;
inline constexpr int kFieldsPerCombo = 4;

enum class FieldKind { weight, pays, turns, bell, message };

struct EditorField {
    FieldKind kind;
    // The symbol code (0 to 7) of a weight; the combination number (1 to 16) of
    // the other kinds.
    int index;
};

// What field `field` edits. REQUIRES: 1 <= field <= 72.
EditorField editorField(int field);

// The field number of `kind` of combination `combo` (1 to 16), or of the weight of
// symbol `combo` when kind is weight.
int editorFieldNumber(FieldKind kind, int index);

// The field a key leads to from `field` (1 to 72):
//   E, e  the next field, 1 after 72 (after the field has been edited)
//   2     down: 1 to 8 go to f + 1; 69 to 71 (the last row's pays, turns and bell)
//         go to the top of the next column, f - 59; 72 goes to 1; others f + 4
//   8     up: 1 goes to 69; 2 to 9 go to f - 1; others f - 4
//   4     left: 1 and 2 go to 69; 3 to 8 go to f - 2; others f - 1
//   6     right: 1 to 7 go to f + 2; 72 goes to 1; others f + 1
//   7     field 1, 1  field 69, 3  field 9
// The edges are not exact reverses: 8 from the top row's turns, bell or message
// reaches the weights of symbols 5, 6 or 7. Any other key keeps the field.
int fieldAfterKey(int field, char key);

}  // namespace zentar::game
