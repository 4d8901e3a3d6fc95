#pragma once
// The two machine tables tests/tools/machine_node.cpp saves in turn, for the
// tests that check what other nodes read meanwhile. They differ on every line of
// MACHINE.DAT and in its length, and neither is the default table (which a file
// found empty reads as), so a file read half old and half new, or cut short,
// matches neither.

#include <array>
#include <cstdint>
#include <string>

#include "game/machine_table.hpp"

namespace zentar::test_tools {

inline game::MachineTable machineNodeTable(int which) {
    game::MachineTable table = game::defaultMachineTable();
    for (int k = 1; k <= game::kComboCount; ++k) {
        game::PayCombo& combo = table.combo(k);
        combo.pays = static_cast<std::int16_t>(which == 0 ? k : 1000 + k);
        combo.turns = static_cast<std::int16_t>(which == 0 ? 0 : k);
        combo.bell = static_cast<std::uint8_t>(which == 0 ? k : 29 - k);
        combo.message = which == 0 ? "Old " + std::to_string(k)
                                   : "The new table's message number " + std::to_string(k);
    }
    table.weights = which == 0 ? std::array<std::uint16_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}
                               : std::array<std::uint16_t, 8>{80, 70, 60, 50, 40, 30, 20, 10};
    table.weightTotal = which == 0 ? 36 : 360;
    return table;
}

}  // namespace zentar::test_tools
