// A caller's log-on against PLAYERS.DAT of 100 000 players, each measured in a
// fresh process as a node is one (a warm process may happen to get buffers the
// kernel copies into faster):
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
//              PLAYERS.DAT), from the start to its exit. Goal: within 2x.
//
// Each figure is given as min / median / max of RUNS runs, and the ratio of the
// medians, product and floor measured in the same run.
//
//   bench_logon_startup [RUNS, default 7] [PLAYERS, default 100000]

#include <fcntl.h>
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
#include "platform/clock.hpp"
#include "platform/page_buffer.hpp"
#include "records/player_file.hpp"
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

// The real program's start-up to its main menu on the line, in milliseconds; -1
// on a failure.
double startUp(const std::filesystem::path& dir) {
    bench::Call call = bench::socketCall();
    const auto start = Steady::now();
    const pid_t pid =
        bench::spawnDoor(ZENTAR_SLOTS_BIN, dir, call, {"zentar.cfg", call.lineArgument});
    if (pid < 0) return -1;
    std::string seen;
    const bool menu =
        bench::readUntil(call.callerFd, seen, "turns left today") != std::string::npos;
    const double ms = msSince(start);
    close(call.callerFd);  // the caller hangs up
    int status = 0;
    waitpid(pid, &status, 0);
    return menu ? ms : -1;
}

// `cat` of the files the start-up reads, from its start to its exit.
double catFloor(const std::filesystem::path& dir) {
    bench::Call none;
    const auto start = Steady::now();
    const pid_t pid =
        bench::spawnDoor("/bin/cat", dir, none,
                         {"zentar.cfg", "DOOR.SYS", "MACHINE.DAT", "CYCLE.DAT", "PLAYERS.DAT"});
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
            double goal) {
    const Spread p = spreadOf(product), f = spreadOf(floor);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(product.size(), floor.size()); ++i)
        ratios.push_back(product[i] / floor[i]);
    const Spread r = spreadOf(ratios);
    std::printf(
        "  %-10s %7.2f / %7.2f / %7.2f ms   floor %7.2f / %7.2f / %7.2f ms   ratio %5.2f / "
        "%5.2f / %5.2f  (goal %.1fx)\n",
        what, p.min, p.median, p.max, f.min, f.median, f.max, r.min, r.median, r.max, goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--lookup") == 0) return childLookup(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--blocks") == 0) return childBlocks(argv[2]);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::size_t players = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100'000;

    const std::filesystem::path dir = bench::makeDataDirectory();
    writePlayers(dir / "PLAYERS.DAT", players);
    // The first start-up makes MACHINE.DAT and CYCLE.DAT; it also warms the cache.
    if (startUp(dir) < 0 || catFloor(dir) < 0) {
        std::fprintf(stderr, "the program did not reach its menu\n");
        return 1;
    }
    std::vector<double> lookup, blocks, start, cat;
    for (int i = 0; i < runs; ++i) {
        lookup.push_back(timedChild({"--lookup", dir.string()}));
        blocks.push_back(timedChild({"--blocks", dir.string()}));
        start.push_back(startUp(dir));
        cat.push_back(catFloor(dir));
    }
    std::printf("log-on at %zu players, min / median / max of %d runs, one fresh process each\n",
                players, runs);
    report("lookup", lookup, blocks, 1.2);
    report("start-up", start, cat, 2.0);
    std::filesystem::remove_all(dir);
    return 0;
}
