/*
 * Counts the blocked requests for locks on one file from the kernel's list, and polls that count
 * until enough have queued up or time runs out.
 */
#include "helpers/lock_waiters.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace zentar::helpers {

int lockWaitersOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    // A line reads "7: -> OFDLCK ADVISORY WRITE -1 fe:00:1234 0 287"; the device
    // is in hexadecimal.
    char id[64];
    // Written just as the kernel prints it, so that a whole word of the line can be compared with
    // it.
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    if (!locks) return -1;
    int waiters = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string word;
        bool waiting = false, thisFile = false;
        while (words >> word) {
            if (word == "->") waiting = true;
            if (word == id) thisFile = true;
        }
        if (waiting && thisFile) ++waiters;
    }
    return waiters;
}

bool waitForLockWaiters(const std::string& path, int count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A result of -1 is below a `count` of 0 or more too, so a file that cannot be read yet is
    // tried again until the deadline.
    while (lockWaitersOf(path) < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zentar::helpers
