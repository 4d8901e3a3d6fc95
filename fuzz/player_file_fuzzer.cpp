// PLAYERS.DAT on any bytes, read as a call reads it: the caller is found or
// appended, saved with a new balance, and found again by the next call on that
// very record with that balance. Every whole record decodes, and encodes to what
// decodes the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/clock.hpp"
#include "records/player_file.hpp"
#include "records/player_record.hpp"
#include "scratch_file.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

using namespace zentar;

// Checks the record codec in memory on each whole record of the input, then plays two calls by the
// same caller on a file of those bytes. The index from the first loadPlayer goes to savePlayer and
// must come back from the second load. The scratch directory is shared by all runs, so the file is
// rewritten for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDirectory dir;
    const std::string_view input = fuzz::asText(data, size);
    // A tail shorter than a record is skipped here but still reaches the file: two records and 5
    // bytes give two passes, and an empty input none.
    for (std::size_t at = 0; at + records::kPlayerRecordSize <= size;
         at += records::kPlayerRecordSize) {
        records::PlayerRecord record;
        fuzz::require(records::decodePlayerRecord(fuzz::asBytes(input.substr(at)), record),
                      "a whole record decodes");
        const records::PlayerRecordBytes bytes = records::encodePlayerRecord(record);
        records::PlayerRecord again;
        fuzz::require(records::decodePlayerRecord(bytes, again) && again == record,
                      "an encoded record decodes the same");
    }

    const std::string file = dir.write("PLAYERS.DAT", input);
    platform::SystemClock clock;
    support::FileAccess files{clock};
    std::string messages;
    files.localMessage = [&](std::string_view line) { messages += std::string(line) + "\n"; };
    const platform::Date today = clock.today();
    try {
        records::PlayerRecord player;
        const std::uint32_t index = records::loadPlayer(files, "Bob", {}, today, player, file);
        fuzz::require(player.name == "Bob", "the record found is the caller's");
        // The balance has to change for a lost save to show: 500 loaded is saved as 501, and a
        // second load giving 500 would break the rule below.
        player.money += 1;
        const std::int32_t saved = player.money;
        records::savePlayer(files, index, today, player, file);

        // A fresh record, so nothing left over from the first load can satisfy the checks.
        records::PlayerRecord next;
        const std::uint32_t nextIndex = records::loadPlayer(files, "Bob", {}, today, next, file);
        fuzz::require(nextIndex == index, "the next call finds the same record");
        fuzz::require(next.money == saved, "the next call gets the saved balance");
        // The index counts from zero, so a caller at index 2 needs at least three records' worth
        // of bytes.
        fuzz::require(dir.read("PLAYERS.DAT").size() >=
                          (static_cast<std::size_t>(index) + 1) * records::kPlayerRecordSize,
                      "the caller's record is whole in the file");
    } catch (const support::ProgramEnd&) {
        std::fprintf(stderr, "%s", messages.c_str());
        fuzz::require(false, "a readable player file never ends the call");
    }
    return 0;
}
