// MACHINE.DAT on any bytes. Whatever it holds, the table read from it, once
// written back, reads back as written: a machine the sysop saves is the machine
// every node then plays.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "game/machine_table.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const game::MachineTable read = game::parseMachineText(fuzz::asText(data, size));
    const game::MachineTable saved = game::parseMachineText(game::machineFileText(read));
    fuzz::require(game::parseMachineText(game::machineFileText(saved)) == saved,
                  "a saved machine reads back as saved");
    for (const game::PayCombo& combo : saved.combos) {
        fuzz::require(combo.message.size() <= 255, "a message fits its line");
        fuzz::require(combo.message.find(',') == std::string::npos, "a message holds no comma");
    }
    return 0;
}
