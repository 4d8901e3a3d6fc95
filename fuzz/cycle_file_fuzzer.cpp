// CYCLE.DAT on any bytes, loaded as the start-up loads it: afterwards the file
// holds a whole record and the cycle in memory is the one it holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/clock.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_record.hpp"
#include "scratch_file.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

using namespace zentar;

// Tries the same bytes twice: first on the record codec alone in memory, then through loadCycle on
// a real file. The file is written anew for each input, since the load may change it, and is read
// back afterwards to compare with memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDirectory dir;
    const std::string_view input = fuzz::asText(data, size);
    records::CycleRecord decoded;
    // Bytes that do not decode are passed over here but still go to loadCycle below. Records are
    // compared, not bytes, so the encoding need not reproduce the input.
    if (records::decodeCycleRecord(fuzz::asBytes(input), decoded)) {
        records::CycleRecord again;
        fuzz::require(records::decodeCycleRecord(records::encodeCycleRecord(decoded), again) &&
                          again == decoded,
                      "an encoded cycle decodes the same");
    }

    const std::string file = dir.write("CYCLE.DAT", input);
    platform::SystemClock clock;
    support::FileAccess files{clock};
    std::string messages;
    files.localMessage = [&](std::string_view line) { messages += std::string(line) + "\n"; };
    try {
        records::CycleRecord cycle;
        records::loadCycle(files, clock.today(), cycle, file);
        const std::string stored = dir.read("CYCLE.DAT");
        records::CycleRecord onDisk;
        fuzz::require(records::decodeCycleRecord(fuzz::asBytes(stored), onDisk),
                      "the file holds a whole record");
        fuzz::require(onDisk == cycle, "the cycle in memory is the one on disk");
    } catch (const support::ProgramEnd&) {
        // Printed first, because the failing require aborts and the collected messages would be
        // lost.
        std::fprintf(stderr, "%s", messages.c_str());
        fuzz::require(false, "a readable cycle file never ends the call");
    }
    return 0;
}
