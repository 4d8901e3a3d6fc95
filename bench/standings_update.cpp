// updateStandings on disk against the floor of the same work, measured in the
// same run: each bulletin read in one read and written in one write, nothing
// else. Prints for 1 000, 10 000 and 100 000 players the time of one update, the
// floor, the ratio, and how long the standings lock was held. Then one update of
// an unsorted 50 000-line bulletin against a sorted one of the same size (time
// and peak memory, each in a process of its own), and the peak memory of an
// update over a bulletin of 8 MB of line ends.
//
//   bench_standings_update [PLAYERS]   (PLAYERS alone: only that size's first table)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/system_calls.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_file.hpp"
#include "standings_bulletins.hpp"
#include "support/file_access.hpp"

using namespace zentar;
using namespace zentar::records;

namespace {

using bench::Clock;
using bench::millisecondsSince;
using bench::playerName;

StandingsData bulletins(std::size_t players, bool shuffled, std::mt19937& random) {
    return standingsData(bench::playerBulletins(players, random, shuffled));
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Notes when the standings lock (byte 0 of the .LCK file) is taken and released.
class LockWatch : public platform::SystemCalls {
  public:
    int fcntlLock(int fd, int command, struct flock* lock) override {
        const int result = SystemCalls::fcntlLock(fd, command, lock);
        if (command == F_OFD_SETLK && result == 0 && lock->l_start == 0 && lock->l_len == 1 &&
            isLockFile(fd)) {
            if (lock->l_type == F_UNLCK) {
                heldMs += millisecondsSince(takenAt);
            } else {
                takenAt = Clock::now();
            }
        }
        return result;
    }
    double heldMs = 0;

  private:
    static bool isLockFile(int fd) { return bench::isStandingsLockFile(fd); }
    Clock::time_point takenAt;
};

// One read of the whole file and one write of it back, as plain system calls.
void readAndWriteBack(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != info.st_size) std::abort();
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != info.st_size) std::abort();
    ::close(fd);
}

struct Figures {
    double updateMs = 0, floorMs = 0, heldMs = 0;
};

Figures measure(const std::string& dir, std::size_t players, int merges) {
    std::mt19937 random(static_cast<unsigned>(players) + 1);
    const StandingsData start = bulletins(players, false, random);
    const std::string base = dir + "/SCORES";
    writeFile(base + ".BBS", start.ascii);
    writeFile(base + ".ANS", start.ansi);
    platform::SystemClock clock;
    support::FileAccess files{clock};
    CycleRecord cycle;
    Figures f;
    std::uniform_int_distribution<std::int32_t> amount(-100,
                                                       static_cast<std::int32_t>(players / 4));
    for (int m = 0; m < merges; ++m) {
        PlayerRecord caller;
        caller.name = playerName(random() % (players + players / 5));
        caller.money = amount(random);
        LockWatch watch;
        auto at = Clock::now();
        {
            const platform::ScopedSystemCalls install(watch);
            updateStandings(files, base, caller, cycle, {});
        }
        f.updateMs += millisecondsSince(at);
        f.heldMs += watch.heldMs;
        // The floor, paired with it: the same two files, one read and one write each.
        at = Clock::now();
        readAndWriteBack(base + ".BBS");
        readAndWriteBack(base + ".ANS");
        f.floorMs += millisecondsSince(at);
    }
    f.updateMs /= merges;
    f.floorMs /= merges;
    f.heldMs /= merges;
    return f;
}

// Runs one update over the given bulletins in a child process: its time and the
// child's peak resident memory in KiB.
struct ChildFigures {
    double ms = 0;
    long peakKiB = 0;
};

ChildFigures updateInChild(const std::string& dir, const StandingsData& data) {
    const std::string base = dir + "/ALONE";
    writeFile(base + ".BBS", data.ascii);
    writeFile(base + ".ANS", data.ansi);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::SystemClock clock;
        support::FileAccess files{clock};
        PlayerRecord caller;
        caller.name = "New caller";
        caller.money = 12345;
        const auto at = Clock::now();
        updateStandings(files, base, caller, CycleRecord{}, {});
        const double ms = millisecondsSince(at);
        if (::write(pipeFds[1], &ms, sizeof ms) != sizeof ms) _exit(1);
        _exit(0);
    }
    ::close(pipeFds[1]);
    ChildFigures f;
    if (::read(pipeFds[0], &f.ms, sizeof f.ms) != sizeof f.ms) f.ms = -1;
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    f.peakKiB = usage.ru_maxrss;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t only = argc > 1 ? std::stoul(argv[1]) : 0;
    char pattern[] = "/tmp/zentar-bench-update-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;

    std::printf("updateStandings on disk against one read and one write per bulletin\n");
    std::printf("%8s %7s %12s %12s %7s %14s\n", "players", "merges", "update ms", "floor ms",
                "ratio", "lock held ms");
    for (const std::size_t n : {1'000u, 10'000u, 100'000u}) {
        if (only != 0 && n != only) continue;
        const int merges = n <= 1'000 ? 100 : n <= 10'000 ? 20 : 10;
        const Figures f = measure(dir, n, merges);
        std::printf("%8zu %7d %12.3f %12.3f %6.1fx %14.3f\n", n, merges, f.updateMs, f.floorMs,
                    f.updateMs / f.floorMs, f.heldMs);
    }
    if (only != 0) {
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::printf("\none update of a 50 000-line bulletin, each in a process of its own\n");
    std::printf("%-12s %10s %12s %8s %12s %8s\n", "bulletin", "ms", "ratio", "", "peak KiB",
                "ratio");
    std::mt19937 random(50'000);
    const ChildFigures sorted = updateInChild(dir, bulletins(50'000, false, random));
    const ChildFigures unsorted = updateInChild(dir, bulletins(50'000, true, random));
    std::printf("%-12s %10.3f %12s %8s %12ld %8s\n", "sorted", sorted.ms, "", "", sorted.peakKiB,
                "");
    std::printf("%-12s %10.3f %11.2fx %8s %12ld %7.2fx\n", "unsorted", unsorted.ms,
                unsorted.ms / sorted.ms, "", unsorted.peakKiB,
                static_cast<double>(unsorted.peakKiB) / static_cast<double>(sorted.peakKiB));

    // A damaged bulletin: the header, then 8 MB of line ends.
    StandingsData ends = standingsData(clearStandings({"Nobody yet!", "0"}, "06-01-24"));
    ends.ascii += std::string(8 << 20, '\n');
    ends.ansi += std::string(8 << 20, '\n');
    const ChildFigures damaged = updateInChild(dir, ends);
    std::printf("\nbulletins of 8 MB of line ends each (16 MB): one update %.1f ms, peak %ld KiB\n",
                damaged.ms, damaged.peakKiB);

    std::filesystem::remove_all(dir);
    return 0;
}
