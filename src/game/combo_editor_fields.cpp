/*
 * Turns a field number into the value it edits and back, and works out where a movement key leads.
 * editorField and editorFieldNumber are inverses, so a change to the numbering or to the order of
 * the four kinds has to be made in both. fieldAfterKey works on the numbers alone, and from a
 * field of 1 to 72 its result stays in that range.
 */
#include "game/combo_editor_fields.hpp"

#include "game/machine_table.hpp"

namespace zentar::game {

namespace {

constexpr int kLastRowPays = kEditorFieldCount - kFieldsPerCombo + 1;  // field 69
constexpr int kLastWeight = kSymbolCount;                              // field 8

int nextField(int field) {
    return field == kEditorFieldCount ? 1 : field + 1;
}

}  // namespace

EditorField editorField(int field) {
    if (field <= kLastWeight) return {FieldKind::weight, field - 1};
    // Field 70 gives offset 61: 61 % 4 is 1, so turns, and 61 / 4 + 1 is combination 16.
    const int offset = field - kFirstComboField;
    constexpr FieldKind kinds[kFieldsPerCombo] = {FieldKind::pays, FieldKind::turns,
                                                  FieldKind::bell, FieldKind::message};
    return {kinds[offset % kFieldsPerCombo], offset / kFieldsPerCombo + 1};
}

int editorFieldNumber(FieldKind kind, int index) {
    if (kind == FieldKind::weight) return index + 1;
    // Relies on pays, turns, bell and message standing in this order in FieldKind: turns of
    // combination 16 is 9 + 60 + 1 = 70.
    return kFirstComboField + kFieldsPerCombo * (index - 1) + static_cast<int>(kind) -
           static_cast<int>(FieldKind::pays);
}

int fieldAfterKey(int field, char key) {
    switch (key) {
        case 'E':
        case 'e':
            return nextField(field);
        case '2':
            if (field <= kLastWeight) return field + 1;
            // Leaves out 72, which has no column to its right. 70 gives 70 - 59 = 11, the first
            // row's bell.
            if (field >= kLastRowPays && field < kEditorFieldCount)
                return field - (kLastRowPays - (kFirstComboField + 1));
            if (field == kEditorFieldCount) return 1;
            return field + kFieldsPerCombo;
        case '8':
            if (field == 1) return kLastRowPays;
            if (field <= kFirstComboField) return field - 1;
            return field - kFieldsPerCombo;
        case '4':
            if (field <= 2) return kLastRowPays;
            if (field <= kLastWeight) return field - 2;
            return field - 1;
        case '6':
            if (field < kLastWeight) return field + 2;
            return nextField(field);
        case '7':
            return 1;
        case '1':
            return kLastRowPays;
        case '3':
            return kFirstComboField;
        default:
            return field;
    }
}

}  // namespace zentar::game
