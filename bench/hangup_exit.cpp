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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A data directory with a door configuration and a DOOR.SYS for a caller on
// COM1 at 38400 bps with ANSI.
std::filesystem::path makeDataDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/zentar-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "zentar.cfg", std::ios::binary)
        << "GAP\r\n./\r\nBench BBS\r\nSysop\r\n0\r\n\r\n50\r\n30\r\n\r\n120\r\nZENTAR\r\n500\r\n";
    std::ofstream door(dir / "DOOR.SYS", std::ios::binary);
    for (const char* line :
         {"COM1:", "38400", "8",   "1", "0",  "Y",  "N",        "N",    "N",  "Bench Caller",
          "City",  "555",   "555", "X", "50", "12", "07/03/25", "2640", "44", "GR"}) {
        door << line << "\r\n";
    }
    return dir;
}

struct Call {
    int callerFd = -1;  // the caller's end
    int doorFd = -1;    // handed to the program as descriptor 3; -1: none
    std::string lineArgument;
};

// Starts the program on the call, waits for its menu, hangs up; the milliseconds
// from the hang-up to the exit, or -1 when something failed.
double oneCall(const std::filesystem::path& dir, Call call) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (call.doorFd >= 0) posix_spawn_file_actions_adddup2(&actions, call.doorFd, 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> args = {ZENTAR_SLOTS_BIN, "zentar.cfg", call.lineArgument};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (call.doorFd >= 0) close(call.doorFd);
    if (rc != 0) return -1;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    std::string seen;
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (seen.find("turns left today") == std::string::npos && Clock::now() < giveUp) {
        pollfd p{call.callerFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(call.callerFd, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    const auto hungUp = Clock::now();
    close(call.callerFd);
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, 10'000) == 1;
    const auto exited = Clock::now();
    close(pidfd);
    int status = 0;
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        seen.find("turns left today") == std::string::npos) {
        return -1;
    }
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

Call socketCall() {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    return {pair[1], pair[0], "--line=fd:3"};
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
    const std::filesystem::path dir = makeDataDirectory();
    std::printf("hang-up to exit of %s, %d calls each (goal < 100 ms)\n", ZENTAR_SLOTS_BIN, calls);
    for (const bool socket : {false, true}) {
        std::vector<double> times;
        int failures = 0;
        for (int i = 0; i < calls; ++i) {
            const double ms = oneCall(dir, socket ? socketCall() : ptyCall());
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
