// How long a caller's hang-up keeps the node: the real program, started as a
// headless BBS door (standard input /dev/null, output thrown away), reaches its
// main menu on the caller's line; then the caller hangs up, and the time from
// the hang-up to the program's exit is taken. Over `calls` calls on a
// pseudo-terminal given with --com1 and on a socket given as descriptor 3.
// Goal: under 100 ms (the door must free the node within a second).
//
//     bench_hangup_exit [calls, default 50]

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zentar::bench::Call;

// Starts the program on the call, waits for its menu, hangs up; the milliseconds
// from the hang-up to the exit, or -1 when something failed.
double oneCall(const std::filesystem::path& dir, Call call) {
    const pid_t pid = zentar::bench::spawnDoor(zentar::bench::programUnderTest(), dir, call,
                                               {"zentar.cfg", call.lineArgument});
    if (pid < 0) return -1;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    std::string seen;
    const bool menu =
        zentar::bench::readUntil(call.callerFd, seen, "turns left today") != std::string::npos;
    const auto hungUp = Clock::now();
    close(call.callerFd);
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, 10'000) == 1;
    const auto exited = Clock::now();
    close(pidfd);
    int status = 0;
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !menu) return -1;
    return std::chrono::duration<double, std::milli>(exited - hungUp).count();
}

Call ptyCall() {
    Call call;
    call.callerFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(call.callerFd);
    unlockpt(call.callerFd);
    call.lineArgument = std::string("--com1=") + ptsname(call.callerFd);
    return call;
}

void report(const char* what, std::vector<double> times, int failures) {
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("  %-20s no call completed (%d failed)\n", what, failures);
        return;
    }
    const double median = times[times.size() / 2];
    std::printf("  %-20s median %7.2f ms   worst %7.2f ms   (%zu calls, %d failed)\n", what, median,
                times.back(), times.size(), failures);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::filesystem::path dir = zentar::bench::makeDataDirectory();
    std::printf("hang-up to exit of %s, %d calls each (goal < 100 ms)\n", ZENTAR_SLOTS_BIN, calls);
    for (const bool socket : {false, true}) {
        std::vector<double> times;
        int failures = 0;
        for (int i = 0; i < calls; ++i) {
            const double ms = oneCall(dir, socket ? zentar::bench::socketCall() : ptyCall());
            if (ms < 0) {
                ++failures;
            } else {
                times.push_back(ms);
            }
        }
        report(socket ? "socket (fd:3)" : "pseudo-terminal", times, failures);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
