/*
 * Runs the full-screen editor for one machine's table. editMachineTable moves between the fields
 * by key, and E passes the current one to editComboField, which blanks it, takes the entry through
 * overtypeEntry, stores it and draws it again. Edits go straight into the machine the caller
 * passed in, so the closing prompt decides whether they are written to the file, replaced by a
 * fresh read or just left in memory. The field positions filled in while drawing are shared by
 * both, as they tell the loop where to put the cursor.
 */
#include "game/combo_editor.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>

#include "game/editor_odds.hpp"
#include "game/machine_file.hpp"
#include "game/screen_helpers.hpp"
#include "platform/ascii.hpp"
#include "platform/pc_colors.hpp"
#include "support/text_helpers.hpp"

namespace zentar::game {

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kBackspace = 8;
constexpr int kPromptRow = 10;
constexpr int kReturnRow = 12;
constexpr std::uint8_t kFewestBells = 1;
constexpr std::uint8_t kMostBells = 29;
// What an entry starts from, and what it gives when nothing was typed.
constexpr std::string_view kEmptyEntry = "  ";

// `upper` must be a letter A to Z, as the lower-case form is worked out from it.
bool isKey(char key, char upper) {
    return key == upper || key == static_cast<char>(upper - 'A' + 'a');
}

// The overtype entry both field kinds share; `takes` says which keys are typed.
template <typename Takes>
std::string overtypeEntry(door::Door& door, int width, Takes takes) {
    // The entry starts as two blanks that typing overwrites, so a single "5" followed by ENTER
    // comes back as "5 ". Number fields strip the blanks; text fields keep them.
    std::string text(kEmptyEntry);
    std::size_t cursor = 0;  // where the next key is written, from 0
    const auto places = static_cast<std::size_t>(width);
    for (;;) {
        const char key = door::readKey(door);
        if (key == kEnter) return text;
        // ESC gives the same result as typing nothing, which is how the callers know to keep the
        // old value.
        if (key == kEscape) return std::string(kEmptyEntry);
        if (key == kBackspace) {
            // Only the cursor moves back; the characters stay in the text. In a field four wide,
            // 1, 2, backspace, ENTER gives "12", and 1, 2, backspace, 3, ENTER gives "13".
            if (cursor > 0) {
                door::writeText(door.out, "\b");
                --cursor;
            }
        } else if (takes(key)) {
            door::writeText(door.out, std::string_view(&key, 1));
            if (cursor < text.size())
                text[cursor] = key;
            else
                text += key;
            // Filling the last place ends the entry without ENTER, so a field of width 1 returns
            // on its first accepted key.
            if (++cursor >= places) return text;
        }
    }
}

std::uint16_t sumOfWeights(const MachineTable& machine) {
    return static_cast<std::uint16_t>(
        std::accumulate(machine.weights.begin(), machine.weights.end(), 0u));
}

// The typed number, or nothing when the entry gave no digit.
std::optional<std::int32_t> enterNumber(door::Door& door, int width) {
    const std::string digits = editNumberField(door, width);
    if (digits.empty()) return std::nullopt;
    return support::textToInt(digits);
}

void editValue(door::Door& door, MachineTable& machine, const EditorField& f, int width) {
    if (f.kind == FieldKind::message) {
        const std::string text = editTextField(door, width);
        // Two typed spaces equal the empty entry as well, so they leave the message as it was.
        if (text != kEmptyEntry) machine.combo(f.index).message = text;
        return;
    }
    const std::optional<std::int32_t> typed = enterNumber(door, width);
    switch (f.kind) {
        case FieldKind::weight:
            if (typed)
                machine.weights[static_cast<std::size_t>(f.index)] =
                    static_cast<std::uint16_t>(*typed);
            // Summed again from all the weights, even after a cancelled entry, so the total does
            // not depend on what it held before.
            machine.weightTotal = sumOfWeights(machine);
            break;
        case FieldKind::pays:
            if (typed) machine.combo(f.index).pays = static_cast<std::int16_t>(*typed);
            break;
        case FieldKind::turns:
            if (typed) machine.combo(f.index).turns = static_cast<std::int16_t>(*typed);
            break;
        case FieldKind::bell: {
            std::uint8_t& bell = machine.combo(f.index).bell;
            if (typed) bell = static_cast<std::uint8_t>(*typed);
            // The limits apply to the stored value too: a bell of 0 becomes 1 even when the entry
            // is cancelled, and a typed 40 becomes 29.
            bell = std::clamp(bell, kFewestBells, kMostBells);
            break;
        }
        case FieldKind::message:
            break;
    }
}

}  // namespace

std::string editNumberField(door::Door& door, int width) {
    std::string text = overtypeEntry(door, width, platform::isAsciiDigit);
    std::erase(text, ' ');
    return text;
}

// Takes the characters from space to '}' except the comma; bytes above 127 fail the range test
// whether char is signed or not.
std::string editTextField(door::Door& door, int width) {
    return overtypeEntry(door, width,
                         [](char key) { return key >= 32 && key <= 125 && key != ','; });
}

void editComboField(door::Door& door, MachineTable& machine, int field, FieldPositions& positions) {
    const EditorField f = editorField(field);
    const FieldEntry entry = fieldEntry(field);
    door::setColor(door.out, pc::kWhite, pc::kBlack);
    blankFieldSpan(door.out, field);
    door::gotoXY(door.out, entry.column, entry.row);
    editValue(door, machine, f, entry.width);
    // Drawn even when nothing was typed, because the old value was blanked before the entry. It
    // shows what was stored, which for a bell may differ from what was typed.
    drawFieldValue(door.out, machine, field, positions);
    if (f.kind == FieldKind::weight) drawWeightTotals(door.out, machine.weightTotal);
}

void editMachineTable(door::Door& door, MachineTable& machine, std::string_view fileName) {
    FieldPositions positions{};
    int field = 1;
    bool edited = false;
    // Copied before the first edit, so that the closing screen can compare the table as it was
    // with the table as it is now.
    const MachineTable opened = machine;
    drawEditorFrame(door.out);
    drawComboTable(door.out, machine, positions);
    for (;;) {
        // Fields count from 1, the positions from 0. The position is looked up on every pass
        // because a redraw may have changed it.
        const FieldPosition at = positions[static_cast<std::size_t>(field - 1)];
        door::gotoXY(door.out, at.column, at.row);
        const char key = door::readKey(door);
        if (key == kEscape) break;
        if (isKey(key, 'E')) {
            // Set by the key, not by a changed value: an entry left with ESC still leads to the
            // closing prompt.
            edited = true;
            editComboField(door, machine, field, positions);
        }
        if (isKey(key, 'O')) {
            showEditorOdds(door, machine);
            // The odds screen has drawn over the editor, so the frame and then the table are drawn
            // again before the cursor returns to its field.
            drawEditorFrame(door.out);
            drawComboTable(door.out, machine, positions);
        }
        field = fieldAfterKey(field, key);
    }
    if (!edited) return;
    door::clearScreen(door.out);
    door::setColor(door.out, pc::kLightCyan, pc::kBlack);
    writeCentered(door.out, kPromptRow, kEditorExitPrompt);
    door::setColor(door.out, pc::kYellow, pc::kBlack);
    writeCentered(door.out, kReturnRow, returnToPlayerLine(opened, machine));
    for (;;) {
        const char key = door::readKey(door);
        if (isKey(key, 'R')) {
            readMachineFile(door.files, machine, fileName);
            return;
        }
        if (isKey(key, 'S')) {
            writeMachineFile(door.files, machine, fileName);
            return;
        }
        // Leaves the edits in `machine` without touching the file. Keys other than R, S and C, ESC
        // included, keep the prompt waiting.
        if (isKey(key, 'C')) return;
    }
}

}  // namespace zentar::game
