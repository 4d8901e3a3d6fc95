// updateStandings on disk against two floors of the same work, measured in the
// same run, paired merge by merge on the same bulletins:
//
// - the plain floor: each bulletin opened, read in one read, written back in one
//   write and closed; nothing else, nothing synced. What the update would cost if
//   a power cut did not matter.
// - the durable floor: the least I/O with which an in-place rewrite of the same
//   bytes survives a power cut, done with raw system calls in one process and no
//   locks: both bulletins opened and read whole; both temporaries opened, written
//   whole and fdatasync'd; the mark file opened, the mark written and fdatasync'd;
//   both bulletins written whole and each fdatasync'd; the mark cleared (ftruncate
//   to 0, not synced); every file closed. The temporaries and the mark file are
//   its own (FLOOR.TMP, FLOOR.TMA, FLOOR.LCK), created and their directory
//   fsync'd once before the first merge: later updates change no directory entry,
//   so no directory fsync is needed each time.
//
// Prints for 1 000, 10 000 and 100 000 players the time of one update, both
// floors, both ratios, and how long the standings lock was held. Then one update
// of an unsorted 50 000-line bulletin against a sorted one of the same size (time
// and peak memory, each in a process of its own), and the peak memory of an
// update over a bulletin of 8 MB of line ends.
//
//   bench_standings_update [PLAYERS]   (PLAYERS alone: only that size's first table)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include <string_view>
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
// The lock file is known from its open, so that watching costs no system call.
class LockWatch : public platform::SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        const int fd = SystemCalls::open(path, flags, mode);
        if (fd >= 0 && std::string_view(path).ends_with(".LCK")) lockFd_ = fd;
        return fd;
    }
    int fcntlLock(int fd, int command, struct flock* lock) override {
        const int result = SystemCalls::fcntlLock(fd, command, lock);
        if (command == F_OFD_SETLK && result == 0 && lock->l_start == 0 && lock->l_len == 1 &&
            fd == lockFd_) {
            if (lock->l_type == F_UNLCK) {
                heldMs += millisecondsSince(takenAt_);
            } else {
                takenAt_ = Clock::now();
            }
        }
        return result;
    }
    double heldMs = 0;

  private:
    int lockFd_ = -1;
    Clock::time_point takenAt_;
};

int openFile(const std::string& path, int flags = 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0644);
    if (fd < 0) std::abort();
    return fd;
}

std::string readWhole(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) std::abort();
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != info.st_size) std::abort();
    return bytes;
}

void writeWhole(int fd, const std::string& bytes) {
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
}

void syncData(int fd) {
    if (::fdatasync(fd) != 0) std::abort();
}

// The plain floor: one read of the whole file and one write of it back.
void readAndWriteBack(const std::string& path) {
    const int fd = openFile(path);
    writeWhole(fd, readWhole(fd));
    ::close(fd);
}

// The durable floor's own temporaries and mark file, made before the first merge
// with their directory entries on the disk.
void prepareDurableFloor(const std::string& dir) {
    for (const char* name : {"/FLOOR.TMP", "/FLOOR.TMA", "/FLOOR.LCK"})
        ::close(openFile(dir + name, O_CREAT));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

// The durable floor: see the header comment.
void durableRewrite(const std::string& dir, const std::string& base) {
    const int ascii = openFile(base + ".BBS");
    const int ansi = openFile(base + ".ANS");
    const std::string asciiBytes = readWhole(ascii);
    const std::string ansiBytes = readWhole(ansi);
    const int asciiTemp = openFile(dir + "/FLOOR.TMP");
    const int ansiTemp = openFile(dir + "/FLOOR.TMA");
    writeWhole(asciiTemp, asciiBytes);
    syncData(asciiTemp);
    writeWhole(ansiTemp, ansiBytes);
    syncData(ansiTemp);
    const int mark = openFile(dir + "/FLOOR.LCK");
    writeWhole(mark, "COPY " + std::to_string(asciiBytes.size()) + " " +
                         std::to_string(ansiBytes.size()) + " END\r\n");
    syncData(mark);
    writeWhole(ascii, asciiBytes);
    syncData(ascii);
    writeWhole(ansi, ansiBytes);
    syncData(ansi);
    if (::ftruncate(mark, 0) != 0) std::abort();
    for (const int fd : {ascii, ansi, asciiTemp, ansiTemp, mark})
        ::close(fd);
}

struct Figures {
    double updateMs = 0, floorMs = 0, durableMs = 0, heldMs = 0;
};

Figures measure(const std::string& dir, std::size_t players, int merges) {
    std::mt19937 random(static_cast<unsigned>(players) + 1);
    const StandingsData start = bulletins(players, false, random);
    const std::string base = dir + "/SCORES";
    writeFile(base + ".BBS", start.ascii);
    writeFile(base + ".ANS", start.ansi);
    prepareDurableFloor(dir);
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
        // The floors, paired with it: the same two files.
        at = Clock::now();
        readAndWriteBack(base + ".BBS");
        readAndWriteBack(base + ".ANS");
        f.floorMs += millisecondsSince(at);
        at = Clock::now();
        durableRewrite(dir, base);
        f.durableMs += millisecondsSince(at);
    }
    f.updateMs /= merges;
    f.floorMs /= merges;
    f.durableMs /= merges;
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

    std::printf(
        "updateStandings on disk against the plain floor (one read and one write per\n"
        "bulletin) and the durable floor (the least synced I/O a power cut cannot break)\n");
    std::printf("%8s %7s %10s %10s %7s %11s %7s %13s\n", "players", "merges", "update ms",
                "floor ms", "ratio", "durable ms", "ratio", "lock held ms");
    for (const std::size_t n : {1'000u, 10'000u, 100'000u}) {
        if (only != 0 && n != only) continue;
        const int merges = n <= 1'000 ? 100 : n <= 10'000 ? 20 : 10;
        const Figures f = measure(dir, n, merges);
        std::printf("%8zu %7d %10.3f %10.3f %6.1fx %11.3f %6.1fx %13.3f\n", n, merges, f.updateMs,
                    f.floorMs, f.updateMs / f.floorMs, f.durableMs, f.updateMs / f.durableMs,
                    f.heldMs);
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
