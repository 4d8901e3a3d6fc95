// A call on a board of 100 000 players, each figure measured in a fresh process
// as a node is one (a warm process may happen to get buffers the kernel copies
// into faster):
//
//   lookup     loadPlayer of the last record (a search through the whole file),
//              timed inside a process started for it; its floor, the same file
//              read in blocks of the same size into a page-aligned buffer
//              without any lock, names compared in memory.
//              Goal: within 1.2x of the floor.
//   start-up   the real program started as a door on a socket line for the
//              caller of the last record, from the start to its main menu on
//              the line; its floor, `cat` of the same files the start-up
//              reads (configuration, drop file, MACHINE.DAT, CYCLE.DAT,
//              PLAYERS.DAT and the write journal where there is one), from the
//              start to its exit. Goal: within 2x.
//
//   memory     the peak resident memory (VmHWM) of a call that shows the first
//              three pages of the scores screen (bulletins of as many players),
//              taken at the third page's prompt; of the same call at the menu
//              instead; and of that call on a directory holding only the
//              configuration and the drop file.
//              Goal: the scores screen under 8 MB.
//
// Each figure is given as min / median / max of RUNS runs, and the ratio of
// product and floor measured in the same run.
//
//   bench_large_board [RUNS, default 7] [PLAYERS, default 100000]
//   ZENTAR_BENCH_PROGRAM=PATH runs another build of the program (to compare) for
//   the start-up and the memory; the lookup is always this build's.

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door_process.hpp"
#include "helpers/system_call_wait.hpp"
#include "platform/clock.hpp"
#include "platform/page_buffer.hpp"
#include "records/player_file.hpp"
#include "records/standings.hpp"
#include "standings_bulletins.hpp"
#include "support/file_access.hpp"

namespace {

using namespace zentar;
using Steady = std::chrono::steady_clock;

constexpr const char* kCaller = "Bench Caller";
constexpr std::size_t kBlockRecords = 1024;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::string playerName(std::size_t i) {
    return "Player number " + std::to_string(i);
}

// PLAYERS.DAT of `count` players, the caller last.
void writePlayers(const std::filesystem::path& path, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = i + 1 == count ? std::string(kCaller) : playerName(i);
        const records::PlayerRecordBytes bytes =
            records::encodePlayerRecord(records::newPlayerRecord(name, 5000, 50, {2025, 7, 3, 4}));
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

// In a process of its own: loadPlayer of the caller; prints the milliseconds.
int childLookup(const char* dir) {
    if (chdir(dir) != 0) return 1;
    platform::SystemClock clock;
    support::FileAccess files{clock};
    records::PlayerRecord player;
    const auto start = Steady::now();
    records::loadPlayer(files, kCaller, {}, clock.today(), player);
    const double ms = msSince(start);
    if (player.name != kCaller) return 1;
    std::printf("%.4f\n", ms);
    return 0;
}

// In a process of its own: the floor of the lookup; prints the milliseconds.
int childBlocks(const char* dir) {
    if (chdir(dir) != 0) return 1;
    const auto start = Steady::now();
    const int fd = ::open("PLAYERS.DAT", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    platform::PageBuffer block(kBlockRecords * records::kPlayerRecordSize);
    const std::size_t nameLength = std::strlen(kCaller);
    bool found = false;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) break;
        for (std::size_t at = 0; at + records::kPlayerRecordSize <= static_cast<std::size_t>(got);
             at += records::kPlayerRecordSize) {
            const std::uint8_t* r = block.data() + at;
            if (r[0] == nameLength && std::memcmp(r + 1, kCaller, nameLength) == 0) found = true;
        }
        if (found) break;
    }
    ::close(fd);
    const double ms = msSince(start);
    if (!found) return 1;
    std::printf("%.4f\n", ms);
    return 0;
}

// Runs this program again with `args`, reads the number it prints; -1 on a failure.
double timedChild(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> words = {"/proc/self/exe"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    char text[64] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(text);
}

struct CallCost {
    double ms = -1;      // from the start to the main menu on the line
    double peakMb = -1;  // the most memory the call had held when the caller hung up
};

// The high-water mark of the resident memory of process `pid` (VmHWM), in MB; its
// own, from its exec on, where the rusage of a spawned child also counts the
// spawning process's memory before the exec.
double peakMbOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

// Reads the caller's end into `seen` until the door `pid` has read all the
// caller sent and waits for input with all it drew handed over and read, or
// ten seconds pass; false then.
bool readUntilIdle(int callerFd, std::string& seen, pid_t pid) {
    const auto giveUp = Steady::now() + std::chrono::seconds(10);
    while (Steady::now() < giveUp) {
        pollfd p{callerFd, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) {
            char buffer[4096];
            const ssize_t n = read(callerFd, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        int unread = 0;
        if (ioctl(callerFd, SIOCOUTQ, &unread) == 0 && unread == 0 &&
            helpers::waitsWithNothingToSend(pid) && poll(&p, 1, 0) == 0)
            return true;
    }
    return false;
}

// A call of the real program to its main menu, then `scoresPages` pages of the
// scores screen, then the caller hangs up; its cost, or -1s on a failure.
CallCost oneCall(const std::filesystem::path& dir, int scoresPages = 0) {
    CallCost cost;
    bench::Call call = bench::socketCall();
    const auto start = Steady::now();
    const pid_t pid =
        bench::spawnDoor(bench::programUnderTest(), dir, call, {"zentar.cfg", call.lineArgument});
    if (pid < 0) return cost;
    std::string seen;
    std::size_t at = bench::readUntil(call.callerFd, seen, "turns left today");
    const double ms = msSince(start);
    bool ok = at != std::string::npos;
    // The first page draws the prompt; the next ones send only what differs
    // from the page before, so a page is drawn once the door has read the key
    // and waits for the next with nothing left to send.
    for (int page = 0; ok && page < scoresPages; ++page) {
        ok = write(call.callerFd, page == 0 ? "s" : " ", 1) == 1 &&
             (page == 0 ? bench::readUntil(call.callerFd, seen, "Press <any key> to continue",
                                           at) != std::string::npos
                        : readUntilIdle(call.callerFd, seen, pid));
    }
    const double peakMb = peakMbOf(pid);
    close(call.callerFd);  // the caller hangs up
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) return cost;
    cost.ms = ms;
    cost.peakMb = peakMb;
    return cost;
}

// The real program's start-up to its main menu on the line, in milliseconds; -1
// on a failure.
double startUp(const std::filesystem::path& dir) {
    return oneCall(dir).ms;
}

// `cat` of the files the start-up reads, from its start to its exit.
double catFloor(const std::filesystem::path& dir) {
    bench::Call none;
    std::vector<std::string> names;
    for (const char* name :
         {"zentar.cfg", "DOOR.SYS", "MACHINE.DAT", "CYCLE.DAT", "PLAYERS.DAT", "SLOTS.JNL"}) {
        if (std::filesystem::exists(dir / name)) names.emplace_back(name);
    }
    const auto start = Steady::now();
    const pid_t pid = bench::spawnDoor("/bin/cat", dir, none, names);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = msSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {-1, -1, -1};
    return {values.front(), values[values.size() / 2], values.back()};
}

void report(const char* what, const std::vector<double>& product, const std::vector<double>& floor,
            double goal, const char* unit = "ms") {
    const Spread p = spreadOf(product), f = spreadOf(floor);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(product.size(), floor.size()); ++i)
        ratios.push_back(product[i] / floor[i]);
    const Spread r = spreadOf(ratios);
    std::printf(
        "  %-10s %7.2f / %7.2f / %7.2f %s   floor %7.2f / %7.2f / %7.2f %s   ratio %5.2f / "
        "%5.2f / %5.2f  (goal %.1fx)\n",
        what, p.min, p.median, p.max, unit, f.min, f.median, f.max, unit, r.min, r.median, r.max,
        goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--lookup") == 0) return childLookup(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--blocks") == 0) return childBlocks(argv[2]);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::size_t players = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100'000;

    const std::filesystem::path dir = bench::makeDataDirectory();
    const std::filesystem::path empty = bench::makeDataDirectory();
    writePlayers(dir / "PLAYERS.DAT", players);
    {
        std::mt19937 random(7);
        const records::StandingsData bulletins =
            records::standingsData(bench::playerBulletins(players, random));
        std::ofstream(dir / "ZENTAR.BBS", std::ios::binary) << bulletins.ascii;
        std::ofstream(dir / "ZENTAR.ANS", std::ios::binary) << bulletins.ansi;
    }
    // The first start-up makes MACHINE.DAT and CYCLE.DAT; it also warms the cache.
    if (startUp(dir) < 0 || catFloor(dir) < 0) {
        std::fprintf(stderr, "the program did not reach its menu\n");
        return 1;
    }
    std::vector<double> lookup, blocks, start, cat, scores, menu, bare, scoresAlone;
    for (int i = 0; i < runs; ++i) {
        lookup.push_back(timedChild({"--lookup", dir.string()}));
        blocks.push_back(timedChild({"--blocks", dir.string()}));
        start.push_back(startUp(dir));
        cat.push_back(catFloor(dir));
        scores.push_back(oneCall(dir, 3).peakMb);
        menu.push_back(oneCall(dir).peakMb);
        bare.push_back(oneCall(empty).peakMb);
        scoresAlone.push_back(scores.back() - menu.back());
    }
    std::printf("a call at %zu players, min / median / max of %d runs, one fresh process each\n",
                players, runs);
    report("lookup", lookup, blocks, 1.2);
    report("start-up", start, cat, 2.0);
    std::printf("peak memory, MB (the scores screen's goal: under 8 MB)\n");
    const auto spread = [](const char* what, const std::vector<double>& values) {
        const Spread v = spreadOf(values);
        std::printf("  %-36s %7.2f / %7.2f / %7.2f\n", what, v.min, v.median, v.max);
    };
    spread("call with three pages of scores", scores);
    spread("the same call without the scores", menu);
    spread("the scores screen alone (the difference)", scoresAlone);
    spread("a call on an empty directory", bare);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(empty);
    return 0;
}
