#include "helpers/system_call_wait.hpp"

#include <fcntl.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/file_access.hpp"

namespace zentar::helpers {

std::optional<SystemCallNow> currentSystemCall(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
    std::string number, first, second, third;
    if (!(in >> number >> first >> second >> third)) return std::nullopt;  // "running", or gone
    try {
        SystemCallNow now;
        now.number = std::stol(number);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<SystemCallNow> now = currentSystemCall(pid, tid);
        if (now && now->number == number && (!second || now->arguments[1] == *second)) return true;
        // Looked at again each millisecond: what is looked for is a wait that lasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool inFileRetryPause(pid_t pid) {
    const std::optional<SystemCallNow> now = currentSystemCall(pid, pid);
    return now && now->number == SYS_poll && now->arguments[2] > 0 &&
           now->arguments[2] <= support::kShareRetryPauseMs;
}

bool inLockWait(pid_t pid) {
    const std::optional<SystemCallNow> now = currentSystemCall(pid, pid);
    return now && now->number == SYS_fcntl && now->arguments[1] == F_OFD_SETLKW;
}

}  // namespace zentar::helpers
