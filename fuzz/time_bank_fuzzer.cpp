// The BBS's time bank, NWORK/DOORS.TMP, on any bytes, carried through a call as
// the start-up and the exit do: only the two bytes of the minutes may change,
// every other byte the BBS keeps there is written back as it was, and the file
// keeps its length.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_input.hpp"
#include "platform/clock.hpp"
#include "records/time_bank.hpp"
#include "records/time_bank_record.hpp"
#include "scratch_file.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDirectory dir;
    // A configuration whose drop-file directory (line 2) is the scratch directory.
    static const std::string config = [] {
        std::filesystem::create_directories(dir.path() / "NWORK");
        return dir.write("zentar.cfg", "GAP\r\n" + dir.path().string() + "\r\n");
    }();
    const std::string_view input = fuzz::asText(data, size);
    dir.write("NWORK/DOORS.TMP", input);

    platform::SystemClock clock;
    support::FileAccess files{clock};
    files.localMessage = [](std::string_view) {};
    try {
        const std::int16_t minutesLeft = static_cast<std::int16_t>(size % 120);
        const records::TimeBankStart start = records::readTimeBank(files, config, minutesLeft);
        records::writeTimeBank(files, config, static_cast<std::int16_t>(minutesLeft - 7), start);
    } catch (const support::ProgramEnd&) {
        fuzz::require(size < records::kTimeBankRecordSize,
                      "only a time bank too short for its record ends the call");
    }
    const std::string after = dir.read("NWORK/DOORS.TMP");
    fuzz::require(after.size() == size, "the time bank keeps its length");
    for (std::size_t i = 0; i < size; ++i) {
        if (i == records::kTimeBankValueOffset || i == records::kTimeBankValueOffset + 1) continue;
        fuzz::require(after[i] == input[i], "the BBS's bytes are written back as read");
    }
    return 0;
}
