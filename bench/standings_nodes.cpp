// Many nodes at once: N processes (N = 2, 8, 32 unless given) share one data
// directory whose bulletins already list 10 000 players; each saves its player
// record and then updates the standings, 100 times, as a caller leaving the
// machine does. Prints the merges per second over all nodes, the worst single
// wait of a node for the standings lock, and what the bulletins hold at the end:
// lines lost (a node missing), stale lines (a node shown with an older balance
// than its last update) and whether the two bulletins still pair line for line.
//
//   bench_standings_nodes [UPDATES [N ...]]
//   ZENTAR_BENCH_PLAYERS=P sets the players listed at the start (10 000).
//   ZENTAR_BENCH_PAUSE_MS=M makes each node pause M ms after each update, as a
//   real node does between two callers leaving the machine (0: none, the node
//   asks for the lock again at once, which is the hardest case for fairness).
//
// The save is a stand-in for the player file, which is built elsewhere: the first
// save appends a 288-byte record under a lock on a byte beyond the records (before
// the clock starts), later saves rewrite that record under its record lock.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/dos_mode.hpp"
#include "platform/system_calls.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_file.hpp"
#include "standings_bulletins.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"

using namespace zentar;

namespace {

constexpr std::uint32_t kAppendLockOffset = 1'000'000'000;

std::string nodeName(int node) {
    return "Node " + std::to_string(1000 + node);
}

std::int32_t nodeMoney(int node, int update) {
    // Balances that interleave between nodes, so that lines move on every merge.
    return update * 37 + node * 11;
}

// Saves `player` at record `index`, or appends it when `index` is negative.
void savePlayer(support::FileAccess& files, const records::PlayerRecord& player, long& index) {
    support::RecordFile file;
    // The file is there from the start (runRound makes it), so no node creates
    // it over another's first record.
    const bool opened =
        support::openRecordFileShared(files, file, "PLAYERS.DAT", 288, platform::kAccessReadWrite,
                                      platform::kDenyNone)
            .ok();
    if (!opened) {
        files.message("error opening PLAYERS.DAT");
        support::endProgram(0);
    }
    const auto bytes = records::encodePlayerRecord(player);
    if (index < 0) {
        if (!support::lockRegion(files, file.handle(), kAppendLockOffset, 1).ok())
            support::endProgram(0);
        index = file.size();
        file.writeRecord(static_cast<std::uint32_t>(index), bytes);
        support::unlockRegion(files, file.handle(), kAppendLockOffset, 1);
    } else {
        const auto offset = static_cast<std::uint32_t>(index * 288);
        if (!support::lockRegion(files, file.handle(), offset, 288).ok()) support::endProgram(0);
        file.writeRecord(static_cast<std::uint32_t>(index), bytes);
        support::unlockRegion(files, file.handle(), offset, 288);
    }
    file.close();
}

// Notes the longest a node waited for the standings lock (byte 0 of the .LCK
// file): from its first lock call on the file's bytes, below the reserved bytes
// where opens publish their sharing (an attempt at the lock, or a look at or a
// place in the line of its waiters), to the call that took the lock.
class LockWaitWatch : public platform::SystemCalls {
  public:
    int fcntlLock(int fd, int command, struct flock* lock) override {
        const int result = SystemCalls::fcntlLock(fd, command, lock);
        const bool takesTheLock = (command == F_OFD_SETLK || command == F_OFD_SETLKW) &&
                                  lock->l_type == F_WRLCK && lock->l_start == 0 && lock->l_len == 1;
        const bool asks = (command == F_OFD_SETLK && lock->l_type != F_UNLCK) ||
                          command == F_OFD_GETLK || command == F_OFD_SETLKW;
        if (!asks || lock->l_start >= kSharingSlots || !isLockFile(fd)) return result;
        const auto now = std::chrono::steady_clock::now();
        if (!waiting_) {
            waiting_ = true;
            since_ = now;
        }
        if (takesTheLock && result == 0) {
            waiting_ = false;
            worstMs =
                std::max(worstMs, std::chrono::duration<double, std::milli>(now - since_).count());
        }
        return result;
    }
    double worstMs = 0;

  private:
    static constexpr off_t kSharingSlots = off_t{1} << 62;
    static bool isLockFile(int fd) { return bench::isStandingsLockFile(fd); }
    bool waiting_ = false;
    std::chrono::steady_clock::time_point since_;
};

// One node: appends its record (the caller's first visit), says it is ready,
// waits for the start and then plays `updates` times.
int runNode(int node, int updates, int pauseMs, int readyPipe, int startPipe, int resultPipe) {
    platform::SystemClock clock;
    support::FileAccess files{clock};
    records::CycleRecord cycle;
    cycle.topName = std::string(records::kNobodyYet);
    records::PlayerRecord player;
    player.name = nodeName(node);
    long index = -1;
    try {
        savePlayer(files, player, index);
        const char ready = 1;
        if (write(readyPipe, &ready, 1) != 1) return 4;
        char go = 0;
        if (read(startPipe, &go, 1) < 0) return 4;  // returns at the end of the pipe
        LockWaitWatch watch;
        {
            const platform::ScopedSystemCalls install(watch);
            for (int i = 0; i < updates; ++i) {
                player.money = nodeMoney(node, i);
                savePlayer(files, player, index);
                records::updateStandings(files, "SLOTS", player, cycle, {});
                clock.pause(pauseMs);
            }
        }
        if (write(resultPipe, &watch.worstMs, sizeof watch.worstMs) != sizeof watch.worstMs)
            return 4;
    } catch (const support::ProgramEnd&) {
        return 3;
    }
    return 0;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
    double seconds = 0;
    int failedNodes = 0;
    int lost = 0;
    int stale = 0;
    bool paired = false;
    std::size_t playerRecords = 0;
    double worstWaitMs = 0;
};

Outcome runRound(int nodes, int updates, int pauseMs, std::size_t players) {
    for (const char* name :
         {"SLOTS.BBS", "SLOTS.ANS", "SLOTS.TMP", "SLOTS.TMA", "SLOTS.LCK", "PLAYERS.DAT"})
        std::filesystem::remove(name);
    std::ofstream("PLAYERS.DAT", std::ios::binary);
    if (players > 0) {
        std::mt19937 random(static_cast<unsigned>(players));
        const records::StandingsData start =
            records::standingsData(bench::playerBulletins(players, random));
        std::ofstream("SLOTS.BBS", std::ios::binary) << start.ascii;
        std::ofstream("SLOTS.ANS", std::ios::binary) << start.ansi;
    }
    int startPipe[2], readyPipe[2], resultPipe[2];
    if (pipe(startPipe) != 0 || pipe(readyPipe) != 0 || pipe(resultPipe) != 0) std::exit(1);
    std::vector<pid_t> children;
    for (int n = 0; n < nodes; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(startPipe[1]);
            close(readyPipe[0]);
            close(resultPipe[0]);
            _exit(runNode(n, updates, pauseMs, readyPipe[1], startPipe[0], resultPipe[1]));
        }
        children.push_back(pid);
    }
    close(startPipe[0]);
    close(readyPipe[1]);
    close(resultPipe[1]);
    for (int n = 0; n < nodes; ++n) {
        char ready = 0;
        if (read(readyPipe[0], &ready, 1) != 1) break;  // a node that failed
    }
    close(readyPipe[0]);
    const auto start = std::chrono::steady_clock::now();
    close(startPipe[1]);  // every node starts now
    Outcome outcome;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++outcome.failedNodes;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double worst = 0;
    while (read(resultPipe[0], &worst, sizeof worst) == sizeof worst)
        outcome.worstWaitMs = std::max(outcome.worstWaitMs, worst);
    close(resultPipe[0]);

    const std::vector<std::string> ascii = records::bulletinLines(readBytes("SLOTS.BBS"));
    const std::vector<std::string> ansi = records::bulletinLines(readBytes("SLOTS.ANS"));
    std::map<std::string, std::int32_t> shown;
    for (std::size_t i = 8; i + 2 < ascii.size(); ++i)
        shown[ascii[i].substr(4, 9)] = records::lineAmount(ascii[i]);
    outcome.paired = ascii.size() == ansi.size();
    for (std::size_t i = 8; outcome.paired && i + 2 < ascii.size(); ++i)
        outcome.paired = ansi[i].find(ascii[i].substr(4, 9)) != std::string::npos;
    for (int n = 0; n < nodes; ++n) {
        const auto it = shown.find(nodeName(n));
        if (it == shown.end())
            ++outcome.lost;
        else if (it->second != nodeMoney(n, updates - 1))
            ++outcome.stale;
    }
    outcome.playerRecords = readBytes("PLAYERS.DAT").size() / 288;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const int updates = argc > 1 ? std::atoi(argv[1]) : 100;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {2, 8, 32};

    char pattern[] = "/tmp/zentar-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(pattern);

    const char* playersText = std::getenv("ZENTAR_BENCH_PLAYERS");
    const std::size_t players = playersText ? std::strtoul(playersText, nullptr, 10) : 10'000;
    const char* pauseText = std::getenv("ZENTAR_BENCH_PAUSE_MS");
    const int pauseMs = pauseText ? std::atoi(pauseText) : 0;
    std::printf("bulletins listing %zu players at the start, %d ms between a node's updates\n",
                players, pauseMs);
    std::printf("%-6s %-8s %-8s %-10s %-6s %-14s %-6s %-7s %-8s %s\n", "nodes", "updates", "merges",
                "seconds", "m/s", "worst wait ms", "lost", "stale", "paired",
                "records/failed nodes");
    bool clean = true;
    for (const int nodes : counts) {
        const Outcome o = runRound(nodes, updates, pauseMs, players);
        const int merges = nodes * updates;
        std::printf("%-6d %-8d %-8d %-10.3f %-6.0f %-14.1f %-6d %-7d %-8s %zu/%d\n", nodes, updates,
                    merges, o.seconds, merges / o.seconds, o.worstWaitMs, o.lost, o.stale,
                    o.paired ? "yes" : "NO", o.playerRecords, o.failedNodes);
        clean = clean && o.lost == 0 && o.stale == 0 && o.paired && o.failedNodes == 0 &&
                o.playerRecords == static_cast<std::size_t>(nodes);
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    return clean ? 0 : 1;
}
