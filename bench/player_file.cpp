// loadPlayer and savePlayer against PLAYERS.DAT of 1, 1 000, 10 000 and 100 000
// records: time per call, and how it grows with the file.
//
//   load first   the caller is record 0 (the best case)
//   load last    the caller is the last record (a search through the whole file)
//   load new     a caller not in the file (the whole search, then an append
//                under the append gate; the file is cut back after each one)
//   save         savePlayer of the last record
//
// The search reads 1024 records at a time under one lock over the block and
// compares names in memory, so a load grows with the records it passes; a save
// touches one record whatever the size.
//
// Then, at 100 000 records, each load against its floor measured in the same
// run: the same work with one read of the whole file (and, for a new caller,
// one write of the record), names compared in memory, and the ratio.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The floor of a load: open, one read of the whole file, the names compared in
// memory, and for a caller not found one write of the new record; then close.
// Returns the index found or written.
std::size_t floorLoad(const std::string& path, std::string_view name, bool append) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) std::abort();
    struct stat info {};
    fstat(fd, &info);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    const std::size_t records = bytes.size() / records::kPlayerRecordSize;
    std::size_t found = records;
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* r = bytes.data() + i * records::kPlayerRecordSize;
        if (r[0] == name.size() && std::equal(name.begin(), name.end(), r + 1)) {
            found = i;
            break;
        }
    }
    if (found == records && append) {
        const records::PlayerRecordBytes record =
            records::encodePlayerRecord(records::newPlayerRecord(name, 5000, 50, {}));
        if (pwrite(fd, record.data(), record.size(),
                   static_cast<off_t>(records * records::kPlayerRecordSize)) !=
            static_cast<ssize_t>(record.size()))
            std::abort();
    }
    ::close(fd);
    return found;
}

void compareWithFloor(support::FileAccess& files, const std::string& path,
                      const platform::Date& today) {
    constexpr std::size_t kCount = 100000;
    writePlayers(path, kCount, today);
    records::PlayerRecord player;
    const std::string last = playerName(kCount - 1);
    const double productLast =
        msPerCall([&](int) { records::loadPlayer(files, last, {}, today, player, path); });
    const double floorLast = msPerCall([&](int) { floorLoad(path, last, false); });
    const double productNew = msPerCall([&](int n) {
        records::loadPlayer(files, "Newcomer " + std::to_string(n), {}, today, player, path);
        std::filesystem::resize_file(path, kCount * records::kPlayerRecordSize);
    });
    const double floorNew = msPerCall([&](int n) {
        floorLoad(path, "Newcomer " + std::to_string(n), true);
        std::filesystem::resize_file(path, kCount * records::kPlayerRecordSize);
    });
    std::printf("\nat %zu records   %12s %12s %8s\n", kCount, "loadPlayer ms", "floor ms", "ratio");
    std::printf("  load last       %12.3f %12.3f %7.2fx\n", productLast, floorLast,
                productLast / floorLast);
    std::printf("  load new        %12.3f %12.3f %7.2fx   (goal: within 2x)\n", productNew,
                floorNew, productNew / floorNew);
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
    compareWithFloor(files, path, today);
    std::filesystem::remove_all(dir);
    return 0;
}
