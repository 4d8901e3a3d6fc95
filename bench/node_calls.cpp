// Calls per second of a board, and how long its callers wait for each other's
// locks: N nodes (2, 8 and 32 unless given) each make CALLS calls (20 unless
// given) one after the other, every call a fresh run of the real program as a
// door on a socket line: the menu, the machine, one pull, back to the menu
// (which saves the player and updates the standings) and off. All nodes share one
// data directory whose PLAYERS.DAT and bulletins hold P players (1 000, 10 000
// and 100 000 unless ZENTAR_BENCH_PLAYERS names others), the callers' own
// records last.
//
// The program is run with bench/shim/lock_waits.cpp loaded, which notes each
// call's longest wait for a record lock, the append gate, the standings lock and
// a whole text file. Printed for each size: the calls per second over all nodes
// against one node alone (the floor: a call that never waits), the worst wait of
// each kind, and how many calls waited 100 ms or more for a record lock and for
// any lock, and 1 s or more for any lock.
//
//   bench_node_calls [CALLS [N ...]]
//   ZENTAR_BENCH_PROGRAM=PATH runs another build of the program (an older one,
//   to compare).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_process.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "standings_bulletins.hpp"

namespace {

using namespace zentar;
using Steady = std::chrono::steady_clock;

constexpr int kKinds = 4;
constexpr double kLongWaitMs = 100;
constexpr double kStallMs = 1000;

std::string nodeCaller(int node) {
    return "Node caller " + std::to_string(node);
}

std::string nodeConfig(int node) {
    return "node" + std::to_string(node) + ".cfg";
}

// The shared data directory of `players` players, and a configuration and drop
// file of its own for each of `nodes` nodes.
void makeBoard(const std::filesystem::path& dir, std::size_t players, int nodes) {
    {
        std::ofstream out(dir / "PLAYERS.DAT", std::ios::binary);
        for (std::size_t i = 0; i < players; ++i) {
            const records::PlayerRecordBytes bytes = records::encodePlayerRecord(
                records::newPlayerRecord(bench::playerName(i), 5000, 50, {2025, 7, 3, 4}));
            out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    std::mt19937 random(static_cast<unsigned>(players));
    const records::StandingsData start =
        records::standingsData(bench::playerBulletins(players, random));
    std::ofstream(dir / "ZENTAR.BBS", std::ios::binary) << start.ascii;
    std::ofstream(dir / "ZENTAR.ANS", std::ios::binary) << start.ansi;
    // Turns and points enough for every call of the run: a caller out of either
    // would not get to the machine.
    for (int n = 0; n < nodes; ++n)
        bench::writeDoorFiles(dir, nodeConfig(n), "node" + std::to_string(n) + "/", nodeCaller(n),
                              "30000", "1000000");
}

struct CallResult {
    bool ok = false;
    double waitsMs[kKinds] = {};
};

// One call of node `node`; its waits come from the shim through `waitsFile`.
CallResult oneCall(const std::filesystem::path& dir, int node, const std::string& waitsFile) {
    CallResult result;
    std::filesystem::remove(waitsFile);
    bench::Call call = bench::socketCall();
    const pid_t pid = bench::spawnDoor(
        bench::programUnderTest(), dir, call, {nodeConfig(node), call.lineArgument},
        {"LD_PRELOAD=" BENCH_LOCK_WAITS_SHIM, "ZENTAR_LOCK_WAITS=" + waitsFile});
    if (pid < 0) return result;
    std::string seen;
    const auto send = [&](const char* keys) {
        return write(call.callerFd, keys, std::char_traits<char>::length(keys)) > 0;
    };
    std::size_t at = bench::readUntil(call.callerFd, seen, "turns left today", 0, 60'000);
    bool ok = at != std::string::npos && send("p");
    if (ok) at = bench::readUntil(call.callerFd, seen, "POINTS", at, 60'000);
    ok = ok && at != std::string::npos && send("\r\x1b");
    if (ok) at = bench::readUntil(call.callerFd, seen, "turns left today", at, 60'000);
    ok = ok && at != std::string::npos && send("\x1b");
    // The rest of the call's bytes, until the program closes the line.
    if (ok) bench::readUntil(call.callerFd, seen, "\x01never\x01", at, 60'000);
    close(call.callerFd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream waits(waitsFile);
    std::string name;
    for (int k = 0; k < kKinds && waits >> name >> result.waitsMs[k]; ++k) {
    }
    return result;
}

struct RoundResult {
    double seconds = 0;
    int calls = 0;
    int failed = 0;
    double worstMs[kKinds] = {};
    int longRecordWaits = 0;  // calls that waited kLongWaitMs or more for a record lock
    int longWaits = 0;        // for any lock
    int stalls = 0;           // calls that waited kStallMs or more for any lock
};

RoundResult runRound(const std::filesystem::path& dir, int nodes, int calls) {
    RoundResult round;
    std::mutex guard;
    const auto start = Steady::now();
    std::vector<std::thread> threads;
    for (int n = 0; n < nodes; ++n) {
        threads.emplace_back([&, n] {
            const std::string waitsFile = (dir / ("waits" + std::to_string(n))).string();
            for (int c = 0; c < calls; ++c) {
                const CallResult r = oneCall(dir, n, waitsFile);
                const std::lock_guard<std::mutex> hold(guard);
                ++round.calls;
                if (!r.ok) ++round.failed;
                double longest = 0;
                for (int k = 0; k < kKinds; ++k) {
                    round.worstMs[k] = std::max(round.worstMs[k], r.waitsMs[k]);
                    longest = std::max(longest, r.waitsMs[k]);
                }
                if (r.waitsMs[0] >= kLongWaitMs) ++round.longRecordWaits;
                if (longest >= kLongWaitMs) ++round.longWaits;
                if (longest >= kStallMs) ++round.stalls;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    round.seconds = std::chrono::duration<double>(Steady::now() - start).count();
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as it is made: a long run cut short keeps what it measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int calls = argc > 1 ? std::atoi(argv[1]) : 20;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {2, 8, 32};
    std::vector<std::size_t> sizes = {1'000, 10'000, 100'000};
    if (const char* text = std::getenv("ZENTAR_BENCH_PLAYERS")) {
        sizes.clear();
        std::istringstream words(text);
        for (std::size_t p; words >> p;)
            sizes.push_back(p);
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    bool clean = true;
    std::printf("%d calls a node, each a fresh door on a socket line; waits in ms\n", calls);
    for (const std::size_t players : sizes) {
        const std::filesystem::path dir = bench::makeTempDirectory();
        makeBoard(dir, players, most);
        // Every node's caller has a record (the last ones) before the clock starts.
        for (int n = 0; n < most; ++n)
            clean = oneCall(dir, n, (dir / "waits").string()).ok && clean;
        const RoundResult alone = runRound(dir, 1, calls);
        const double floor = alone.calls / alone.seconds;
        std::printf("\n%zu players: one node alone %.1f calls/s\n", players, floor);
        std::printf("  %-6s %-6s %-8s %-9s %-8s %-8s %-10s %-8s %-12s %-10s %-10s %s\n", "nodes",
                    "calls", "calls/s", "vs alone", "record", "gate", "standings", "whole",
                    "record>=100", "any>=100", "any>=1000", "failed");
        for (const int nodes : counts) {
            const RoundResult r = runRound(dir, nodes, calls);
            const double rate = r.calls / r.seconds;
            std::printf(
                "  %-6d %-6d %-8.1f %-9.2f %-8.1f %-8.1f %-10.1f %-8.1f %-12d %-10d %-10d %d\n",
                nodes, r.calls, rate, rate / floor, r.worstMs[0], r.worstMs[1], r.worstMs[2],
                r.worstMs[3], r.longRecordWaits, r.longWaits, r.stalls, r.failed);
            clean = clean && r.failed == 0;
        }
        std::filesystem::remove_all(dir);
    }
    return clean ? 0 : 1;
}
