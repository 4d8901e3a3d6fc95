// updateStandings on disk against two floors of the same change, measured in
// the same run, paired update by update (the floors work on copies of the
// bulletins of their own, so that the update's files stay as it left them):
//
// - the range floor: for each bulletin, the bytes the update changed (from the
//   first to the last byte that differs) read in one read and written back in
//   one write; nothing synced. What the change costs if a power cut did not
//   matter.
// - the journal floor: the least I/O with which the same change survives a power
//   cut: both ranges written to a journal file and fdatasync'd, then each range
//   written into its bulletin and the bulletin fdatasync'd (3 syncs), with raw
//   system calls, no locks and no reading.
//
// Prints for 1 000, 10 000 and 100 000 players, for callers who move far and
// callers who move a little (see Moves), the time of one update, both floors
// and the ratios, how long the standings lock was held, and per update
// the system calls, syncs and bytes written against the floors' (the range floor
// writes each range once, the journal floor twice). Those updates run in this
// one process, whose pages are warm; far moves at 100 000 players follow, each
// in a process of its own as a node makes it, against the journal floor of the
// same change (the floor's copies are synced before it, so that its syncs carry
// only its range). Then the peak memory of one
// update of 100 000 players in a process of its own against the larger
// bulletin's size; one update of an unsorted 50 000-line bulletin against a
// sorted one (time and peak memory, each in a process of its own, both rewritten
// whole); and the peak memory of an update over a bulletin of 8 MB of line ends
// and one of bare CRs.
//
//   bench_standings_update [PLAYERS]   (PLAYERS alone: only that size's first table)
//   bench_standings_update --fresh N   (only the far moves, N of them)

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts every system call of an update, its syncs and the bytes it writes, and
// notes when the standings lock (byte 0 of the .LCK file) is taken and released.
// The lock file is known from its open, so that watching costs no system call.
class Watch : public platform::SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        ++calls;
        const int fd = SystemCalls::open(path, flags, mode);
        if (fd >= 0 && std::string_view(path).ends_with(".LCK")) lockFd_ = fd;
        return fd;
    }
    int close(int fd) override { return ++calls, SystemCalls::close(fd); }
    ssize_t read(int fd, void* buffer, size_t size) override {
        ++calls;
        const auto at = Clock::now();
        const ssize_t got = SystemCalls::read(fd, buffer, size);
        readMs += millisecondsSince(at);
        return got;
    }
    ssize_t write(int fd, const void* buffer, size_t size) override {
        ++calls;
        const auto at = Clock::now();
        const ssize_t put = SystemCalls::write(fd, buffer, size);
        writeMs += millisecondsSince(at);
        if (put > 0) written += static_cast<std::size_t>(put);
        return put;
    }
    off_t lseek(int fd, off_t offset, int whence) override {
        return ++calls, SystemCalls::lseek(fd, offset, whence);
    }
    int ftruncate(int fd, off_t length) override {
        return ++calls, SystemCalls::ftruncate(fd, length);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        return ++calls, SystemCalls::fallocate(fd, mode, offset, length);
    }
    int fdatasync(int fd) override {
        return timedSync([&] { return SystemCalls::fdatasync(fd); });
    }
    int fsync(int fd) override {
        return timedSync([&] { return SystemCalls::fsync(fd); });
    }
    int fstat(int fd, struct stat* info) override { return ++calls, SystemCalls::fstat(fd, info); }
    int stat(const char* path, struct stat* info) override {
        return ++calls, SystemCalls::stat(path, info);
    }
    int fcntlInt(int fd, int command, int argument) override {
        return ++calls, SystemCalls::fcntlInt(fd, command, argument);
    }
    int fcntlLock(int fd, int command, struct flock* lock) override {
        ++calls;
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
    double heldMs = 0, readMs = 0, writeMs = 0, syncMs = 0;
    std::size_t calls = 0, syncs = 0, written = 0;

  private:
    template <class Sync>
    int timedSync(Sync sync) {
        ++calls;
        ++syncs;
        const auto at = Clock::now();
        const int result = sync();
        syncMs += millisecondsSince(at);
        return result;
    }

    int lockFd_ = -1;
    Clock::time_point takenAt_;
};

int openFile(const std::string& path, int flags = 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0644);
    if (fd < 0) std::abort();
    return fd;
}

void syncData(int fd) {
    if (::fdatasync(fd) != 0) std::abort();
}

// Writes a floor's copy of a bulletin and puts it on the disk, so that a floor's
// syncs later carry only the range it writes.
void writeSynced(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) std::abort();
    syncData(fd);
    ::close(fd);
}

// What an update changed in one bulletin: the bytes from the first that differs
// to the last (counted from the end), as they are now, and the file's new size.
struct Range {
    std::size_t offset = 0;
    std::string bytes;
    std::size_t oldLength = 0;  // of the bytes replaced
};

Range changedRange(const std::string& before, const std::string& after) {
    std::size_t first = 0;
    while (first < before.size() && first < after.size() && before[first] == after[first])
        ++first;
    std::size_t tail = 0;
    while (tail < before.size() - first && tail < after.size() - first &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {first, after.substr(first, after.size() - first - tail), before.size() - first - tail};
}

// The range floor: the old bytes of the range read, the new ones written back.
void rangeRewrite(int fd, const Range& range) {
    std::string old(std::max(range.oldLength, std::size_t{1}), '\0');
    if (::pread(fd, old.data(), range.oldLength, static_cast<off_t>(range.offset)) < 0)
        std::abort();
    if (::pwrite(fd, range.bytes.data(), range.bytes.size(), static_cast<off_t>(range.offset)) !=
        static_cast<ssize_t>(range.bytes.size()))
        std::abort();
}

// The journal floor: see the header comment.
void journalRewrite(int journal, int ascii, int ansi, const Range& asciiRange,
                    const Range& ansiRange) {
    const std::string bytes = asciiRange.bytes + ansiRange.bytes;
    if (::pwrite(journal, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    syncData(journal);
    for (const auto& [fd, range] : {std::pair{ascii, &asciiRange}, std::pair{ansi, &ansiRange}}) {
        if (::pwrite(fd, range->bytes.data(), range->bytes.size(),
                     static_cast<off_t>(range->offset)) !=
            static_cast<ssize_t>(range->bytes.size()))
            std::abort();
        syncData(fd);
    }
}

struct Figures {
    double updateMs = 0, rangeMs = 0, journalMs = 0, heldMs = 0;
    double calls = 0, syncs = 0, written = 0, rangeBytes = 0;
    double readMs = 0, writeMs = 0, syncMs = 0;
};

// How far the callers move: anywhere (a caller drawn from all players, or a new
// one, with any balance), or a little (a listed player whose balance changed by
// up to 50 points, as after one sitting at the machine).
enum class Moves { far, near };

Figures measure(const std::string& dir, std::size_t players, int merges, Moves moves) {
    std::mt19937 random(static_cast<unsigned>(players) + 1);
    const StandingsData start = bulletins(players, false, random);
    const std::string base = dir + "/SCORES";
    writeFile(base + ".BBS", start.ascii);
    writeFile(base + ".ANS", start.ansi);
    for (const char* name : {"/FLOOR.BBS", "/FLOOR.ANS", "/FLOOR.JNL"})
        ::close(openFile(dir + name, O_CREAT | O_TRUNC));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
    platform::SystemClock clock;
    support::FileAccess files{clock};
    CycleRecord cycle;
    std::uniform_int_distribution<std::int32_t> amount(-100,
                                                       static_cast<std::int32_t>(players / 4));
    StandingsData now;
    std::uniform_int_distribution<std::int32_t> change(-50, 50);
    const auto caller = [&] {
        PlayerRecord record;
        if (moves == Moves::far || now.ascii.empty()) {
            record.name = playerName(random() % (players + players / 5));
            record.money = amount(random);
            return record;
        }
        // A listed player's line, read back from the bulletin.
        const std::vector<std::string> lines = bulletinLines(now.ascii);
        const std::string& line = lines[8 + random() % (lines.size() - 10)];
        const std::string name = line.substr(4, 31);
        record.name = name.substr(0, name.find_last_not_of(' ') + 1);
        record.money = lineAmount(line) + change(random);
        return record;
    };
    // The first update rewrites the files whole and leaves the state the later
    // ones start from.
    updateStandings(files, base, caller(), cycle, {});
    now = {readBytes(base + ".BBS"), readBytes(base + ".ANS")};
    writeSynced(dir + "/FLOOR.BBS", now.ascii);
    writeSynced(dir + "/FLOOR.ANS", now.ansi);
    Figures f;
    for (int m = 0; m < merges; ++m) {
        const PlayerRecord next = caller();
        Watch watch;
        auto at = Clock::now();
        {
            const platform::ScopedSystemCalls install(watch);
            updateStandings(files, base, next, cycle, {});
        }
        f.updateMs += millisecondsSince(at);
        f.heldMs += watch.heldMs;
        f.calls += static_cast<double>(watch.calls);
        f.syncs += static_cast<double>(watch.syncs);
        f.written += static_cast<double>(watch.written);
        f.readMs += watch.readMs;
        f.writeMs += watch.writeMs;
        f.syncMs += watch.syncMs;
        // The floors, paired with it: the same change, on their own copies.
        StandingsData after{readBytes(base + ".BBS"), readBytes(base + ".ANS")};
        const Range asciiRange = changedRange(now.ascii, after.ascii);
        const Range ansiRange = changedRange(now.ansi, after.ansi);
        f.rangeBytes += static_cast<double>(asciiRange.bytes.size() + ansiRange.bytes.size());
        const int ascii = openFile(dir + "/FLOOR.BBS"), ansi = openFile(dir + "/FLOOR.ANS");
        const int journal = openFile(dir + "/FLOOR.JNL");
        at = Clock::now();
        rangeRewrite(ascii, asciiRange);
        rangeRewrite(ansi, ansiRange);
        f.rangeMs += millisecondsSince(at);
        at = Clock::now();
        journalRewrite(journal, ascii, ansi, asciiRange, ansiRange);
        f.journalMs += millisecondsSince(at);
        for (const int file : {ascii, ansi, journal})
            ::close(file);
        writeSynced(dir + "/FLOOR.BBS", after.ascii);
        writeSynced(dir + "/FLOOR.ANS", after.ansi);
        now = std::move(after);
    }
    for (double* figure : {&f.updateMs, &f.rangeMs, &f.journalMs, &f.heldMs, &f.calls, &f.syncs,
                           &f.written, &f.rangeBytes, &f.readMs, &f.writeMs, &f.syncMs})
        *figure /= merges;
    return f;
}

// One update of the bulletins of `base` in this process (the child's side of
// updateInChild) by `name` with `money`: prints its time in ms, its peak memory
// in KiB and how long it held the standings lock in ms.
int updateOnce(const std::string& base, const std::string& name, std::int32_t money) {
    platform::SystemClock clock;
    support::FileAccess files{clock};
    PlayerRecord caller;
    caller.name = name;
    caller.money = money;
    Watch watch;
    const auto at = Clock::now();
    {
        const platform::ScopedSystemCalls install(watch);
        updateStandings(files, base, caller, CycleRecord{}, {});
    }
    const double ms = millisecondsSince(at);
    // The peak of this process since its exec (wait4's figure would count the
    // memory of the parent it was forked from).
    std::ifstream status("/proc/self/status");
    std::string line;
    long peakKiB = -1;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) peakKiB = std::atol(line.c_str() + 6);
    std::printf("%.3f %ld %.3f\n", ms, peakKiB, watch.heldMs);
    return 0;
}

// Runs one update over the given bulletins in a fresh process (this program run
// again), so that its peak memory is its own: its time and the process's peak
// resident memory in KiB (VmHWM). With `primed`, an update in this process first leaves
// the state that lets the child's update rewrite a range only.
struct ChildFigures {
    double ms = 0;
    long peakKiB = 0;
    double heldMs = 0;
};

// The update of `name` with `money` over the bulletins of `base` as they stand,
// in a process of its own.
ChildFigures runChild(const std::string& base, const std::string& name, std::int32_t money) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const std::string amount = std::to_string(money);
        ::execl("/proc/self/exe", "bench_standings_update", "--one", base.c_str(), name.c_str(),
                amount.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeFds[1]);
    char text[64] = {};
    const ssize_t got = ::read(pipeFds[0], text, sizeof text - 1);
    ::close(pipeFds[0]);
    ChildFigures f{-1, -1, -1};
    if (got > 0) std::sscanf(text, "%lf %ld %lf", &f.ms, &f.peakKiB, &f.heldMs);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return f;
}

// One update by a first caller, so that the pair is what an update leaves (its
// state in the lock file) before the update that is measured.
void primeStandings(const std::string& base) {
    platform::SystemClock clock;
    support::FileAccess files{clock};
    PlayerRecord first;
    first.name = "First caller";
    first.money = 1;
    updateStandings(files, base, first, CycleRecord{}, {});
}

ChildFigures updateInChild(const std::string& dir, const StandingsData& data, bool primed) {
    const std::string base = dir + "/ALONE";
    std::filesystem::remove(base + ".LCK");
    writeFile(base + ".BBS", data.ascii);
    writeFile(base + ".ANS", data.ansi);
    if (primed) primeStandings(base);
    return runChild(base, "New caller", 12345);
}

// Far moves at 100 000 players, each update in a process of its own as a node
// makes it (its pages all fresh), against the journal floor of the same change
// measured right after it: min, median and max of each.
void freshFarMoves(const std::string& dir, int moves) {
    std::mt19937 random(4242);
    const StandingsData start = bulletins(100'000, false, random);
    const std::string base = dir + "/FRESH";
    std::filesystem::remove(base + ".LCK");
    writeFile(base + ".BBS", start.ascii);
    writeFile(base + ".ANS", start.ansi);
    primeStandings(base);
    StandingsData now{readBytes(base + ".BBS"), readBytes(base + ".ANS")};
    writeSynced(dir + "/FLOOR.BBS", now.ascii);
    writeSynced(dir + "/FLOOR.ANS", now.ansi);
    std::uniform_int_distribution<std::int32_t> amount(-100, 25'000);
    std::vector<double> held, update, floor;
    for (int m = 0; m < moves; ++m) {
        const ChildFigures f = runChild(base, playerName(random() % 120'000), amount(random));
        held.push_back(f.heldMs);
        update.push_back(f.ms);
        StandingsData after{readBytes(base + ".BBS"), readBytes(base + ".ANS")};
        const Range asciiRange = changedRange(now.ascii, after.ascii);
        const Range ansiRange = changedRange(now.ansi, after.ansi);
        const int ascii = openFile(dir + "/FLOOR.BBS"), ansi = openFile(dir + "/FLOOR.ANS");
        const int journal = openFile(dir + "/FLOOR.JNL", O_CREAT);
        const auto at = Clock::now();
        journalRewrite(journal, ascii, ansi, asciiRange, ansiRange);
        floor.push_back(millisecondsSince(at));
        for (const int file : {ascii, ansi, journal})
            ::close(file);
        writeSynced(dir + "/FLOOR.BBS", after.ascii);
        writeSynced(dir + "/FLOOR.ANS", after.ansi);
        now = std::move(after);
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%7.3f %7.3f %7.3f", v.front(), v[v.size() / 2], v.back());
        return std::string(text);
    };
    std::printf("\nfar moves at 100 000 players, %d updates each in a process of its own\n", moves);
    std::printf("%-26s %7s %7s %7s\n", "ms", "min", "median", "max");
    std::printf("%-26s %s\n", "standings lock held", spread(held).c_str());
    std::printf("%-26s %s\n", "whole update", spread(update).c_str());
    std::printf("%-26s %s\n", "journal floor", spread(floor).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--one")
        return updateOnce(argv[2], argv[3], std::stoi(argv[4]));
    if (argc == 3 && std::string_view(argv[1]) == "--fresh") {
        char pattern[] = "/tmp/zentar-bench-fresh-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        freshFarMoves(pattern, std::stoi(argv[2]));
        std::filesystem::remove_all(pattern);
        return 0;
    }
    const std::size_t only = argc > 1 ? std::stoul(argv[1]) : 0;
    char pattern[] = "/tmp/zentar-bench-update-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;

    std::printf(
        "updateStandings on disk against the range floor (one read and one write of the\n"
        "changed range of each bulletin, unsynced) and the journal floor (the range\n"
        "journalled and written with 3 syncs, the least a power cut cannot break)\n");
    std::printf("%5s %8s %7s %10s %9s %7s %11s %7s %9s\n", "moves", "players", "merges",
                "update ms", "range ms", "ratio", "journal ms", "ratio", "lock ms");
    std::vector<std::pair<std::string, Figures>> all;
    for (const Moves moves : {Moves::far, Moves::near}) {
        const char* kind = moves == Moves::far ? "far" : "near";
        for (const std::size_t n : {1'000u, 10'000u, 100'000u}) {
            if (only != 0 && n != only) continue;
            const int merges = n <= 1'000 ? 100 : n <= 10'000 ? 40 : 20;
            const Figures f = measure(dir, n, merges, moves);
            all.emplace_back(std::string(kind) + " " + std::to_string(n), f);
            std::printf("%5s %8zu %7d %10.3f %9.3f %6.1fx %11.3f %6.1fx %9.3f\n", kind, n, merges,
                        f.updateMs, f.rangeMs, f.updateMs / f.rangeMs, f.journalMs,
                        f.updateMs / f.journalMs, f.heldMs);
        }
    }
    std::printf(
        "\nper update: system calls, syncs and bytes written (range floor: 2 reads and 2\n"
        "writes, the range once; journal floor: 3 writes, 3 syncs, the range twice)\n");
    std::printf("%14s %8s %6s %13s %13s %7s %13s %7s\n", "moves players", "calls", "syncs",
                "bytes written", "range bytes", "ratio", "journal bytes", "ratio");
    for (const auto& [what, f] : all)
        std::printf("%14s %8.1f %6.2f %13.0f %13.0f %6.2fx %13.0f %6.2fx\n", what.c_str(), f.calls,
                    f.syncs, f.written, f.rangeBytes, f.written / f.rangeBytes, 2 * f.rangeBytes,
                    f.written / (2 * f.rangeBytes));
    std::printf(
        "\nwhere an update's time goes (ms): in read, write and sync calls, and the rest\n");
    std::printf("%14s %9s %8s %8s %8s %8s\n", "moves players", "update", "reads", "writes", "syncs",
                "rest");
    for (const auto& [what, f] : all)
        std::printf("%14s %9.3f %8.3f %8.3f %8.3f %8.3f\n", what.c_str(), f.updateMs, f.readMs,
                    f.writeMs, f.syncMs, f.updateMs - f.readMs - f.writeMs - f.syncMs);
    if (only != 0) {
        std::filesystem::remove_all(dir);
        return 0;
    }

    freshFarMoves(dir, 15);

    std::mt19937 random(100'000);
    const StandingsData large = bulletins(100'000, false, random);
    const ChildFigures ranged = updateInChild(dir, large, true);
    const ChildFigures whole = updateInChild(dir, large, false);
    const ChildFigures empty = updateInChild(dir, {}, false);
    const double largerKiB =
        static_cast<double>(std::max(large.ascii.size(), large.ansi.size())) / 1024.0;
    std::printf("\npeak memory of one update of 100 000 players, in a process of its own\n");
    std::printf("%-28s %10s %10s %14s\n", "", "ms", "peak KiB", "/ larger file");
    std::printf("%-28s %10s %10.0f %14s\n", "the larger bulletin", "", largerKiB, "");
    for (const auto& [what, f] :
         {std::pair{"range update", ranged}, std::pair{"whole rewrite", whole},
          std::pair{"first bulletins (no files)", empty}})
        std::printf("%-28s %10.3f %10ld %13.2fx\n", what, f.ms, f.peakKiB,
                    static_cast<double>(f.peakKiB) / largerKiB);

    std::printf("\none update of a 50 000-line bulletin, each in a process of its own\n");
    std::printf("%-12s %10s %12s %8s %12s %8s\n", "bulletin", "ms", "ratio", "", "peak KiB",
                "ratio");
    const ChildFigures sorted = updateInChild(dir, bulletins(50'000, false, random), false);
    const ChildFigures unsorted = updateInChild(dir, bulletins(50'000, true, random), false);
    std::printf("%-12s %10.3f %12s %8s %12ld %8s\n", "sorted", sorted.ms, "", "", sorted.peakKiB,
                "");
    std::printf("%-12s %10.3f %11.2fx %8s %12ld %7.2fx\n", "unsorted", unsorted.ms,
                unsorted.ms / sorted.ms, "", unsorted.peakKiB,
                static_cast<double>(unsorted.peakKiB) / static_cast<double>(sorted.peakKiB));

    // Damaged bulletins: the header, then 8 MB of line ends (LF, then bare CR).
    for (const char end : {'\n', '\r'}) {
        StandingsData ends = standingsData(clearStandings({"Nobody yet!", "0"}, "06-01-24"));
        ends.ascii += std::string(8 << 20, end);
        ends.ansi += std::string(8 << 20, end);
        const ChildFigures damaged = updateInChild(dir, ends, false);
        std::printf(
            "\nbulletins of 8 MB of %s each (16 MB): one update %.1f ms, peak %ld KiB, "
            "files afterwards %zu and %zu bytes\n",
            end == '\n' ? "LFs" : "bare CRs", damaged.ms, damaged.peakKiB,
            static_cast<std::size_t>(std::filesystem::file_size(dir + "/ALONE.BBS")),
            static_cast<std::size_t>(std::filesystem::file_size(dir + "/ALONE.ANS")));
    }

    std::filesystem::remove_all(dir);
    return 0;
}
