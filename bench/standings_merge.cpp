// Time of one standings merge against bulletins of 10 to 100 000 players that
// earlier merges kept in order, with the linear sort and with the literal exchange
// sort, and the growth from one size to the next.
//
//   bench_standings_merge [--literal-all]
//
// The literal exchange sort runs for up to 10 000 players unless --literal-all is
// given (at 100 000 players one merge takes many seconds). A second table times the
// whole updateStandings on disk (bulletins read under their locks, temporaries
// written, copied onto the bulletins) in a scratch data directory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_file.hpp"
#include "standings_bulletins.hpp"
#include "support/file_access.hpp"
#include "testing/standings_reference.hpp"

using namespace zentar::records;
using namespace zentar::test;

namespace {

using zentar::bench::Clock;
using zentar::bench::millisecondsSince;
using zentar::bench::playerName;

// The same seed and count give the same lines. They come out by falling amount, since
// playerBulletins shuffles only when asked.
StandingsLines sortedBulletin(std::size_t players, std::mt19937& random) {
    return zentar::bench::playerBulletins(players, random);
}

// The next caller: mostly a listed player with a new balance, sometimes a new one.
StandingsCaller nextCaller(std::size_t& players, std::mt19937& random, std::string& name) {
    // The same range playerBulletins draws from, so a caller often ties with listed players: for 1
    // 000 players, -100 to 250.
    std::uniform_int_distribution<std::int32_t> amount(-100,
                                                       static_cast<std::int32_t>(players / 4));
    // One caller in five is new. Names run from 0 to players - 1, so the count itself is the next
    // free number: at 10 players the newcomer is "Player 10" and the count becomes 11. The other
    // branch takes a remainder by `players`, which must not be zero.
    if (random() % 5 == 0) {
        name = playerName(players++);
    } else {
        name = playerName(random() % players);
    }
    return {name, amount(random)};
}

struct Figures {
    double mergeMs = 0;     // mergeStandings, lines in and lines out
    double sortMs = 0;      // exchangeSort alone
    double literalMs = -1;  // exchangeSortLiteral alone, -1 when not run
    // Merges after which the two sorts left the ASCII lines in different order.
    int mismatches = 0;
    // Merges for which exchangeSort reported SortPath::kExchange; main ends with status 1 if there
    // was one.
    int slowPaths = 0;
};

// Averages over a chain of merges: each takes the bulletin the last one made, so the list grows
// with the new callers. `players` is a copy, so that growth stays out of main's sizes. `merges`
// must be above zero, as the sums are divided by it.
Figures measure(std::size_t players, int merges, bool literal) {
    std::mt19937 random(static_cast<unsigned>(players));
    StandingsLines bulletin = sortedBulletin(players, random);
    Figures f;
    std::string name;
    for (int m = 0; m < merges; ++m) {
        const StandingsCaller caller = nextCaller(players, random, name);

        auto start = Clock::now();
        StandingsLines next = mergeStandings(&bulletin, caller, {"Nobody yet!", "0"}, "06-12-24");
        f.mergeMs += millisecondsSince(start);

        // Built from the bulletin as it was before this merge, so this must come before `bulletin`
        // is replaced below. Building and copying the entries stay outside the timed stretches.
        std::vector<StandingsEntry> entries = mergeEntries(bulletin, caller, "06-12-24");
        std::vector<StandingsEntry> copy;
        // Copied before exchangeSort reorders `entries` in place, so both sorts start from the
        // same order.
        if (literal) copy = entries;
        start = Clock::now();
        if (exchangeSort(entries) == SortPath::kExchange) ++f.slowPaths;
        f.sortMs += millisecondsSince(start);

        if (literal) {
            start = Clock::now();
            exchangeSortLiteral(copy);
            // max() turns the -1 of "not run" into 0 at the first merge: times of 5 and 4 ms give
            // 5, then 9, not 4 and 8.
            f.literalMs = std::max(0.0, f.literalMs) + millisecondsSince(start);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].ascii != copy[i].ascii) {
                    ++f.mismatches;
                    // One difference is enough: a merge counts at most once.
                    break;
                }
            }
        }
        bulletin = std::move(next);
    }
    f.mergeMs /= merges;
    f.sortMs /= merges;
    // Divided only when it ran, so that -1 stays intact for main's test.
    if (literal) f.literalMs /= merges;
    return f;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Milliseconds of one updateStandings on disk, averaged over `merges` callers,
// against bulletins of `players` lines kept in order.
double measureOnDisk(std::size_t players, int merges) {
    // Offset by one so that the callers and amounts differ from those of measure().
    std::mt19937 random(static_cast<unsigned>(players) + 1);
    const StandingsLines bulletin = sortedBulletin(players, random);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zentar-bench-standings-" + std::to_string(players));
    // Clears what an interrupted run may have left under the same name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    writeFile(dir / "SCORES.BBS", bulletinData(bulletin.ascii));
    writeFile(dir / "SCORES.ANS", bulletinData(bulletin.ansi));
    // The path without an extension, shared by both bulletins.
    const std::string base = (dir / "SCORES").string();
    zentar::platform::SystemClock clock;
    zentar::support::FileAccess files{clock};
    CycleRecord cycle;
    double total = 0;
    std::string name;
    for (int m = 0; m < merges; ++m) {
        // The merged bulletin is not carried in memory here: each update finds on disk what the
        // previous one wrote.
        const StandingsCaller who = nextCaller(players, random, name);
        PlayerRecord caller;
        caller.name = name;
        caller.money = who.money;
        const auto start = Clock::now();
        updateStandings(files, base, caller, cycle, [] {});
        total += millisecondsSince(start);
    }
    std::filesystem::remove_all(dir);
    return total / merges;
}

}  // namespace

int main(int argc, char** argv) {
    const bool literalAll = argc > 1 && std::strcmp(argv[1], "--literal-all") == 0;
    const std::size_t sizes[] = {10, 1'000, 10'000, 100'000};
    std::printf("standings merge, bulletins kept in order, one caller per merge\n");
    std::printf("%8s %7s %12s %8s %12s %12s %8s %s\n", "players", "merges", "merge ms", "growth",
                "sort ms", "literal ms", "growth", "check");
    double lastMerge = 0, lastLiteral = 0;
    for (const std::size_t n : sizes) {
        const bool literal = n <= 10'000 || literalAll;
        // Fewer merges where each is slow: 200 for 10 and 1 000 players, 20 for 10 000, and for
        // 100 000 either 2 with the literal sort or 20 without.
        const int merges = n <= 1'000 ? 200 : n <= 10'000 ? 20 : literal ? 2 : 20;
        const Figures f = measure(n, merges, literal);
        char growth[32] = "", literalGrowth[32] = "", literalText[32] = "not run";
        // Empty in the first row. The sizes step by 100, 10 and 10, so linear growth shows as
        // about x100, x10, x10 and quadratic growth as about x10000, x100, x100.
        if (lastMerge > 0) std::snprintf(growth, sizeof growth, "x%.1f", f.mergeMs / lastMerge);
        if (f.literalMs >= 0) {
            std::snprintf(literalText, sizeof literalText, "%.3f", f.literalMs);
            if (lastLiteral > 0)
                std::snprintf(literalGrowth, sizeof literalGrowth, "x%.0f",
                              f.literalMs / lastLiteral);
            lastLiteral = f.literalMs;
        }
        char check[64];
        if (f.literalMs >= 0) {
            std::snprintf(check, sizeof check, "%s, %d slow paths",
                          f.mismatches == 0 ? "identical" : "DIFFERENT", f.slowPaths);
        } else {
            std::snprintf(check, sizeof check, "%d slow paths", f.slowPaths);
        }
        std::printf("%8zu %7d %12.3f %8s %12.3f %12s %8s %s\n", n, merges, f.mergeMs, growth,
                    f.sortMs, literalText, literalGrowth, check);
        lastMerge = f.mergeMs;
        // Tested after the row is printed, so the failing figures are seen; the larger sizes and
        // the disk table are then skipped.
        if (f.mismatches > 0 || f.slowPaths > 0) return 1;
    }

    std::printf("\nupdateStandings on disk (read, merge, temporaries, copy onto the bulletins)\n");
    std::printf("%8s %7s %12s %8s\n", "players", "merges", "ms/merge", "growth");
    double lastDisk = 0;
    for (const std::size_t n : sizes) {
        const int merges = n <= 1'000 ? 50 : n <= 10'000 ? 10 : 5;
        const double ms = measureOnDisk(n, merges);
        char growth[32] = "";
        if (lastDisk > 0) std::snprintf(growth, sizeof growth, "x%.1f", ms / lastDisk);
        std::printf("%8zu %7d %12.3f %8s\n", n, merges, ms, growth);
        lastDisk = ms;
    }
    return 0;
}
