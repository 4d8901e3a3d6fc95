// What the syncs that make a power cut survivable cost per call, on the disk the
// data directory is on, with PLAYERS.DAT of 1 000 players: each call kind timed
// with the syncs made and, in the same run, turned into no-ops at the system call
// seam (the same work otherwise), in turns so that both meet the same disk.
//
//   log-on, new caller    the journal finished, then the search and the append
//                         (journal entry, record, each synced; a directory sync
//                         never, the files exist)
//   log-on, known caller  the journal finished and the search: no sync
//   leaving the machine   the save of the caller's record (journal entry and
//                         record synced); the standings update that follows has
//                         its own journal, measured by bench_standings_update
//   rollover              the whole rollover of a cycle of 7 days with 100 of the
//                         players broke: the standings lock's pending state
//                         forgotten on the disk, then one journal entry for
//                         CYCLE.DAT, their stakes and the bulletins, synced, then
//                         each file synced
//
// Prints milliseconds per call with and without the syncs, and the difference.
// The goal: under 2 ms per call beyond the standings journal's own.
// ZENTAR_BENCH_DIR chooses the directory (default: a new one under /tmp).

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/clock.hpp"
#include "platform/system_calls.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/file_access.hpp"
#include "support/write_journal.hpp"
#include "testing/manual_clock.hpp"

namespace {

using namespace zentar;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kPlayers = 1000;
constexpr std::size_t kBroke = 100;
constexpr int kRounds = 40;
constexpr const char* kBase = "SLOTS";

class WithoutSyncs : public platform::SystemCalls {
  public:
    int fdatasync(int) override { return 0; }
    int fsync(int) override { return 0; }
};

std::string playerName(std::size_t i) {
    return "Player number " + std::to_string(i);
}

// PLAYERS.DAT of kPlayers, the first kBroke of them broke.
void writePlayers(const platform::Date& today) {
    std::ofstream out("PLAYERS.DAT", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < kPlayers; ++i) {
        records::PlayerRecord p = records::newPlayerRecord(playerName(i), 5000, 50, today);
        if (i < kBroke) p.money = 0;
        const records::PlayerRecordBytes bytes = records::encodePlayerRecord(p);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

void writeCycle(const platform::Date& start) {
    const records::CycleRecordBytes bytes =
        records::encodeCycleRecord(records::newCycleRecord(start));
    std::ofstream("CYCLE.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Timing {
    double synced = 0;
    double unsynced = 0;
};

// `prepare` (not timed) then `call`, kRounds times each way, in turns.
Timing measure(const std::function<void(int)>& prepare, const std::function<void(int)>& call) {
    Timing t;
    WithoutSyncs noSyncs;
    for (int round = 0; round < 2 * kRounds; ++round) {
        const bool synced = round % 2 == 0;
        prepare(round);
        const auto start = Steady::now();
        if (synced) {
            call(round);
        } else {
            platform::ScopedSystemCalls install(noSyncs);
            call(round);
        }
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        (synced ? t.synced : t.unsynced) += ms / kRounds;
    }
    return t;
}

void report(const char* what, const Timing& t) {
    std::printf("%-24s %8.3f ms with the syncs, %8.3f ms without: %+.3f ms\n", what, t.synced,
                t.unsynced, t.synced - t.unsynced);
}

}  // namespace

int main() {
    const char* chosen = std::getenv("ZENTAR_BENCH_DIR");
    char pattern[] = "/tmp/zentar-sync-cost-XXXXXX";
    const fs::path dir = chosen && *chosen ? fs::path(chosen) : fs::path(::mkdtemp(pattern));
    fs::create_directories(dir);
    fs::current_path(dir);

    const platform::Date start{2026, 3, 1, 0};
    const platform::Date later{2026, 3, 10, 2};
    test::ManualClock clock(start, {10, 0, 0, 0});
    support::FileAccess files{clock, support::kInitialOpenMode, [](std::string_view) {}};
    const records::NewPlayerTerms terms{5000, 50};

    writePlayers(start);
    writeCycle(start);
    {
        WithoutSyncs quiet;
        platform::ScopedSystemCalls install(quiet);
        records::CycleRecord cycle;
        records::loadCycle(files, start, cycle);
        for (std::size_t i = 200; i < 210; ++i) {
            records::PlayerRecord p;
            records::loadPlayer(files, playerName(i), terms, start, p);
            records::updateStandings(files, kBase, p, cycle, {});
        }
    }
    ::sync();
    std::printf("%zu players, %s\n", kPlayers, dir.c_str());

    report("log-on, new caller", measure([](int) {},
                                         [&](int round) {
                                             support::finishJournal(files);
                                             records::PlayerRecord p;
                                             records::loadPlayer(
                                                 files, "New caller " + std::to_string(round),
                                                 terms, start, p);
                                         }));
    report("log-on, known caller", measure([](int) {},
                                           [&](int) {
                                               support::finishJournal(files);
                                               records::PlayerRecord p;
                                               records::loadPlayer(files, playerName(kPlayers / 2),
                                                                   terms, start, p);
                                           }));
    records::PlayerRecord saved = records::newPlayerRecord(playerName(500), 5000, 50, start);
    report("leaving the machine", measure([](int) {},
                                          [&](int round) {
                                              saved.money = 5000 + round;
                                              records::savePlayer(files, 500, start, saved);
                                          }));
    report("rollover",
           measure(
               [&](int) {
                   clock.set(start, {10, 0, 0, 0});
                   writePlayers(start);
                   writeCycle(start);
                   // On the disk before the timing, as long-written files are.
                   ::sync();
                   clock.set(later, {10, 0, 0, 0});
               },
               [&](int) {
                   records::CycleRecord cycle = records::newCycleRecord(start);
                   records::PlayerRecord caller;
                   if (!records::rollOverCycleIfEnded(files, {7, kBase, 5000}, cycle, caller))
                       std::abort();
               }));
    if (!chosen || !*chosen) fs::remove_all(dir);
    return 0;
}
