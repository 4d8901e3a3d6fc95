/*
 * Tells from /proc what another process is blocked on, so that a test can act once the program has
 * reached a certain wait. currentSystemCall reads one thread's system call and its first three
 * arguments, and the other checks build on it. polledDescriptors goes further and copies the poll
 * array out of the process's memory, and pollsWithout and waitsWithNothingToSend judge its
 * entries. The process keeps running meanwhile, so each answer is a snapshot, and a failed look
 * yields nothing, or false.
 */
#include "helpers/system_call_wait.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "support/file_access.hpp"

namespace zentar::helpers {

std::optional<SystemCallNow> currentSystemCall(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
    std::string number, first, second, third;
    // A thread blocked outside a system call shows -1 and just two addresses, so the fourth read
    // fails and it too gives nothing.
    if (!(in >> number >> first >> second >> third)) return std::nullopt;  // "running", or gone
    try {
        SystemCallNow now;
        now.number = std::stol(number);
        // Arguments are printed as unsigned hex, so they are parsed unsigned and then cast:
        // 0xffffffffffffffff becomes -1, where a signed parse would throw out of range.
        now.arguments[0] = static_cast<long>(std::stoul(first, nullptr, 16));
        now.arguments[1] = static_cast<long>(std::stoul(second, nullptr, 16));
        now.arguments[2] = static_cast<long>(std::stoul(third, nullptr, 16));
        return now;
    } catch (...) {
        return std::nullopt;
    }
}

bool waitForSystemCall(pid_t pid, pid_t tid, long number, std::optional<long> second,
                       int timeoutMs) {
    // The steady clock keeps the limit right when the system time is changed. With a `timeoutMs`
    // of 0 the result is false without a look.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<SystemCallNow> now = currentSystemCall(pid, tid);
        if (now && now->number == number && (!second || now->arguments[1] == *second)) return true;
        // Looked at again each millisecond: what is looked for is a wait that lasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

namespace {

// How often `pid` has been switched out (voluntary and not): the same number
// before and after a look means it never ran in between.
std::optional<long> contextSwitches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    int found = 0;
    for (std::string key; in >> key;) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            long value = 0;
            if (!(in >> value)) return std::nullopt;
            total += value;
            ++found;
        }
    }
    // Both counters must have been found, or the total could not be compared with another: 12
    // voluntary and 3 not give 15, and a thread that wakes and blocks again gives at least 16.
    return found == 2 ? std::optional<long>(total) : std::nullopt;
}

}  // namespace

std::optional<std::vector<pollfd>> polledDescriptors(pid_t pid) {
    // Counted before the first look at the system call and again after the last read of the array,
    // so that the two counts enclose everything taken from the process.
    const std::optional<long> switchesBefore = contextSwitches(pid);
    const std::optional<SystemCallNow> now = currentSystemCall(pid, pid);
    if (!now || now->number != SYS_poll || now->arguments[1] < 0) return std::nullopt;
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(now->arguments[1]);
    // Copies the array from the address in poll's first argument, with the length from its second:
    // 3 entries of 8 bytes are 24 bytes. A short read counts as failure.
    const auto readArray = [&](std::vector<pollfd>& fds) {
        fds.resize(count);
        const std::size_t size = count * sizeof(pollfd);
        return ::pread(mem, fds.data(), size, static_cast<off_t>(now->arguments[0])) ==
               static_cast<ssize_t>(size);
    };
    std::vector<pollfd> fds;
    std::vector<pollfd> again;
    const bool read = readArray(fds) && readArray(again);
    ::close(mem);
    if (!read) return std::nullopt;
    // Still in the same poll, never woken meanwhile: a poll that returned frees
    // its array (the allocator writes over its start), and the next may wait on
    // the same address. Both reads must agree, and every entry must be one the
    // door could have made, its revents not yet written.
    const std::optional<SystemCallNow> after = currentSystemCall(pid, pid);
    if (!switchesBefore || contextSwitches(pid) != switchesBefore || !after ||
        after->number != SYS_poll || after->arguments[0] != now->arguments[0])
        return std::nullopt;
    constexpr short kKnownEvents = POLLIN | POLLPRI | POLLOUT | POLLRDHUP;
    for (std::size_t i = 0; i < count; ++i) {
        const pollfd& p = fds[i];
        // An fd of -1 is allowed, as poll skips negative descriptors. The kernel fills in revents
        // only when poll returns, so a value other than 0 means this is not an array still being
        // waited on.
        if (p.fd != again[i].fd || p.events != again[i].events || p.fd < -1 || p.revents != 0 ||
            (p.events & ~kKnownEvents) != 0)
            return std::nullopt;
    }
    return fds;
}

std::vector<int> descriptorsOn(pid_t pid, const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<int> found;
    std::error_code error;
    // The links in /proc/PID/fd hold resolved paths, so `path` has its symbolic links resolved
    // before the comparison.
    const fs::path want = fs::weakly_canonical(path, error);
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        // Each entry is named after its descriptor number, so "7" gives 7. One path may be open on
        // several descriptors, and all of them are returned.
        if (!linkError && target == want) found.push_back(std::stoi(entry.path().filename()));
    }
    return found;
}

bool pollsWithout(pid_t pid, const std::string& path) {
    const std::vector<int> open = descriptorsOn(pid, path);
    const std::optional<std::vector<pollfd>> polled = polledDescriptors(pid);
    // True needs evidence: the path must be open and the poll readable. A program that has not
    // opened it yet, or is busy elsewhere, gives false.
    if (open.empty() || !polled) return false;
    for (const pollfd& p : *polled) {
        // Entries that ask for no events do not count as polling: with `path` open on 5, an entry
        // {5, 0} still gives true, while {5, POLLIN} gives false.
        if (p.fd < 0 || p.events == 0) continue;
        for (const int fd : open)
            if (p.fd == fd) return false;
    }
    return true;
}

bool waitsWithNothingToSend(pid_t pid) {
    const std::optional<std::vector<pollfd>> polled = polledDescriptors(pid);
    if (!polled) return false;
    // An entry asking for POLLOUT means output is still waiting for room. A process not in poll
    // has already given false above, so one that is still computing does not pass as idle.
    for (const pollfd& p : *polled)
        if (p.fd >= 0 && (p.events & POLLOUT) != 0) return false;
    return true;
}

bool inFileRetryPause(pid_t pid) {
    const std::optional<SystemCallNow> now = currentSystemCall(pid, pid);
    // The third argument of poll is its time-out. One of 0 returns at once and is no pause, and
    // one longer than the retry pause is some other wait.
    return now && now->number == SYS_poll && now->arguments[2] > 0 &&
           now->arguments[2] <= support::kShareRetryPauseMs;
}

bool inLockWait(pid_t pid) {
    const std::optional<SystemCallNow> now = currentSystemCall(pid, pid);
    // The second argument of fcntl is its command. F_OFD_SETLKW is the form that blocks until the
    // lock is free, so a thread seen in it is waiting for another holder.
    return now && now->number == SYS_fcntl && now->arguments[1] == F_OFD_SETLKW;
}

}  // namespace zentar::helpers
