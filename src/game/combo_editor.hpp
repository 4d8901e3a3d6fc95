#pragma once
// The sysop's paying-combo editor: a full screen of the machine table in use (the
// eight reel weights and, for each of the sixteen paying combinations, pays, turns,
// bell and message) in which the sysop walks the fields with the keypad digits and
// edits one with E. Every edit changes the table at once, so the next spin of this
// run plays it. Leaving with ESC after an E asks whether to reload MACHINE.DAT,
// save the table to it, or keep it for this run only.
//
// Keys come from readKey, so its limits and the sysop's keys go on working while
// the editor waits, and they may end the program at any wait; the screen goes
// through the door's output, so a caller's terminal shows it too.

#include <string>
#include <string_view>

#include "door/door.hpp"
#include "game/combo_editor_screen.hpp"
#include "game/machine_table.hpp"

namespace zentar::game {

inline constexpr std::string_view kEditorExitPrompt =
    "<R>eset from disk, <S>ave to disk or <C>ontinue without saving? ";

// The whole editor on `machine`: the frame and the table drawn, field 1 first, then
// keys until ESC (fieldAfterKey says where each key leads; E edits the field with
// editComboField before moving on; O shows the odds of the table as it stands,
// showEditorOdds, then draws the editor again on the same field). The table is
// not redrawn between other keys. When E was never pressed the editor returns at
// once; otherwise it clears the screen, shows kEditorExitPrompt centred on row 10
// in light cyan, below it on row 12 in yellow the return to player of the table
// as the editor found it and as it stands (returnToPlayerLine), and reads keys until
// R (readMachineFile: the file's table replaces the edits), S (writeMachineFile)
// or C (the edits stay for this run); either letter case, other keys ignored.
// File errors end the program as those two say.
void editMachineTable(door::Door& door, MachineTable& machine,
                      std::string_view fileName = kMachineFileName);

// Edits field `field` (1 to 72) of `machine` in place, on its row from the column
// fieldEntry gives: the field's span blanked, the entry in white on black, then
// the value redrawn over its whole span (drawFieldValue) and its position updated.
// An entry that gives nothing (ENTER or ESC before a character) keeps the value.
//   weight   2 digits; the total becomes the 16-bit sum of the eight weights and
//            is rewritten after every "/", also when nothing was typed
//   pays     3 digits;  turns  2 digits
//   bell     2 digits, its low 8 bits; then held to 1 to 29, typed or not
//   message  31 characters; a text other than two blanks replaces the message
void editComboField(door::Door& door, MachineTable& machine, int field, FieldPositions& positions);

// Overtype entry of up to `width` digits from the cursor. The text starts as two
// blanks with the cursor on its first place. A digit is echoed and written at the
// cursor (over what is there, or extending the text) and the cursor moves on; the
// entry ends when the cursor passes `width`. Backspace, past the first place,
// echoes a backspace and moves the cursor back without removing anything. ENTER
// ends the entry; ESC ends it and brings back the starting text. Other keys are
// ignored. Returns the text with every blank removed: the digits, or empty.
std::string editNumberField(door::Door& door, int width);

// The same for text: every key from 32 to 125 but the comma is taken, and the text
// is returned as it stands, blanks included: two blanks when nothing was typed or
// ESC was pressed, one typed character followed by a blank. The comma is refused
// because it separates the fields of a MACHINE.DAT line: a message holding one
// would be cut there on the next start-up and spoil its bell.
std::string editTextField(door::Door& door, int width);

}  // namespace zentar::game
