// Loaded into the real program (LD_PRELOAD) by the benchmarks that drive doors:
// notes how long the program waited for each kind of lock, and at its exit adds
// one line to the file named by ZENTAR_LOCK_WAITS:
//
//   record MS gate MS standings MS whole MS
//
// each the longest single wait of the call for that kind: a record lock of
// PLAYERS.DAT, CYCLE.DAT or DOORS.TMP; the append gate of PLAYERS.DAT; the
// standings lock (*.LCK); a whole-file lock of a text file (bulletins,
// temporaries, MACHINE.DAT). A wait runs from the first lock call that asks for
// the lock (an attempt, a look at its line of waiters or a place in it) to the
// call that takes it, so it holds the retries' pauses and the waits in the kernel
// alike. The bytes where opens publish their sharing are left out.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>

namespace {

enum Kind { kRecord, kGate, kStandings, kWhole, kKinds, kNone };
const char* const kKindNames[] = {"record", "gate", "standings", "whole"};

constexpr off_t kBandsStart = off_t{1} << 33;
constexpr off_t kSharingSlots = off_t{1} << 62;
constexpr off_t kAppendGate = 0xFFFF'FFFF;

double worstMs[kKinds] = {};
// Waits under way: (descriptor, lock offset) to when the first ask came.
std::map<std::pair<int, off_t>, double>* pending = nullptr;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string pathOf(int fd) {
    char path[4096] = {};
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

Kind kindOf(const std::string& path, off_t lockOffset) {
    const auto endsWith = [&](const char* tail) { return path.ends_with(tail); };
    if (endsWith("/PLAYERS.DAT")) return lockOffset == kAppendGate ? kGate : kRecord;
    if (endsWith("/CYCLE.DAT") || endsWith("/DOORS.TMP")) return kRecord;
    if (endsWith(".LCK")) return kStandings;
    if (endsWith(".BBS") || endsWith(".ANS") || endsWith(".TMP") || endsWith(".TMA") ||
        endsWith("/MACHINE.DAT"))
        return kWhole;
    return kNone;
}

using RealFcntl = int (*)(int, int, ...);

RealFcntl realFcntl() {
    static const auto real = reinterpret_cast<RealFcntl>(dlsym(RTLD_NEXT, "fcntl"));
    return real;
}

void note(int fd, int command, const struct flock* lock, int result) {
    const bool asks = (command == F_OFD_SETLK && lock->l_type != F_UNLCK) ||
                      command == F_OFD_GETLK || command == F_OFD_SETLKW;
    if (!asks || lock->l_start >= kSharingSlots) return;
    // A place in a lock's line of waiters stands for the lock it waits for.
    const bool place = lock->l_start >= kBandsStart;
    const off_t offset = place ? (lock->l_start - kBandsStart) >> 28 : lock->l_start;
    if (pending == nullptr) pending = new std::map<std::pair<int, off_t>, double>;
    const auto key = std::make_pair(fd, offset);
    const double now = nowMs();
    const auto [at, fresh] = pending->emplace(key, now);
    const bool takes = !place && command != F_OFD_GETLK && result == 0;
    if (!takes) return;
    const Kind kind = kindOf(pathOf(fd), offset);
    if (kind != kNone) worstMs[kind] = std::max(worstMs[kind], now - at->second);
    pending->erase(at);
    (void)fresh;
}

__attribute__((destructor)) void report() {
    const char* file = std::getenv("ZENTAR_LOCK_WAITS");
    if (file == nullptr) return;
    char line[256];
    int length = 0;
    for (int k = 0; k < kKinds; ++k)
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                "%s%s %.3f", k > 0 ? " " : "", kKindNames[k], worstMs[k]);
    line[length++] = '\n';
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, line, static_cast<std::size_t>(length)) < 0) {
    }
    close(fd);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = realFcntl()(fd, command, argument);
    if (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK) {
        const int error = errno;
        note(fd, command, static_cast<const struct flock*>(argument), result);
        errno = error;
    }
    return result;
}
