// loadPlayer and savePlayer against PLAYERS.DAT of 1, 1 000, 10 000 and 100 000
// records: time per call, and how it grows with the file.
//
//   load first   the caller is record 0 (the best case)
//   load last    the caller is the last record (a search through the whole file)
//   load new     a caller not in the file (the whole search, then an append
//                under the append gate; the file is cut back after each one)
//   save         savePlayer of the last record
//
// Each search step locks one record, reads it and unlocks it, so a load grows
// with the records it passes; a save touches one record whatever the size.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/clock.hpp"
#include "records/player_file.hpp"
#include "support/file_access.hpp"

namespace {

using namespace zentar;
using Steady = std::chrono::steady_clock;

std::string playerName(std::size_t i) {
    return "Player number " + std::to_string(i);
}

void writePlayers(const std::string& path, std::size_t count, const platform::Date& today) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        const records::PlayerRecordBytes bytes =
            records::encodePlayerRecord(records::newPlayerRecord(playerName(i), 5000, 50, today));
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

// Milliseconds per call of `call`, over enough calls to fill about half a second.
double msPerCall(const std::function<void(int)>& call) {
    int calls = 0;
    const auto start = Steady::now();
    double elapsed = 0;
    do {
        call(calls++);
        elapsed = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
    } while (elapsed < 500 && calls < 100000);
    return elapsed / calls;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/zentar-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string path = dir + "/PLAYERS.DAT";
    platform::SystemClock clock;
    support::FileAccess files{clock};
    const platform::Date today = clock.today();

    std::printf("%10s %14s %14s %14s %14s %16s\n", "records", "load first ms", "load last ms",
                "load new ms", "save ms", "search us/record");
    double previousLast = 0;
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
        writePlayers(path, count, today);
        records::PlayerRecord player;
        const double first = msPerCall(
            [&](int) { records::loadPlayer(files, playerName(0), {}, today, player, path); });
        const double last = msPerCall([&](int) {
            records::loadPlayer(files, playerName(count - 1), {}, today, player, path);
        });
        const std::uint32_t index =
            records::loadPlayer(files, playerName(count - 1), {}, today, player, path);
        const double save =
            msPerCall([&](int) { records::savePlayer(files, index, today, player, path); });
        // The file is cut back after each append, so every call sees `count` records.
        const double fresh = msPerCall([&](int n) {
            records::loadPlayer(files, "Newcomer " + std::to_string(n), {}, today, player, path);
            std::filesystem::resize_file(path, count * records::kPlayerRecordSize);
        });
        std::printf("%10zu %14.4f %14.4f %14.4f %14.4f %16.3f", count, first, last, fresh, save,
                    last * 1000.0 / static_cast<double>(count));
        if (previousLast > 0) std::printf("   load last x%.1f", last / previousLast);
        std::printf("\n");
        previousLast = last;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
