// The console's ANSI interpreter on any bytes the door could write: the cursor
// never leaves the window and the escape buffer never grows past its limit.

#include <cstddef>
#include <cstdint>

#include "door/ansi_interpreter.hpp"
#include "door/console.hpp"
#include "fuzz_input.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    door::Console console;
    console.window.setWindow(platform::kDoorWindow);
    door::AnsiInterpreter ansi;
    for (std::size_t i = 0; i < size; ++i) {
        ansi.write(console.window, data[i]);
        const platform::TextWindow& w = console.window;
        fuzz::require(
            w.column() >= 1 && w.column() <= w.width() && w.row() >= 1 && w.row() <= w.height(),
            "the cursor stays in the window");
        fuzz::require(ansi.pending().size() <= door::AnsiInterpreter::kMaxEscapeLength,
                      "the escape buffer keeps its limit");
        fuzz::require(ansi.savedColumn() >= 1 && ansi.savedRow() >= 1,
                      "the saved position is a position");
    }
    return 0;
}
