// Every node at a glance, measured on 32 live game doors (the real program, each
// with a caller on a socket) serving their consoles in one directory:
//  1. `zentar-slots --attach DIR --list` from start to exit (32 lines printed),
//     against the floor of what it does: connecting to the 32 sockets and
//     reading one status line from each, in this process. Median of the runs.
//  2. The idle cost of a door while the interactive list (`--attach DIR`, on a
//     pseudo-terminal) watches the directory: the door's CPU time and how often
//     it woke (voluntary context switches) over the idle time; the target is
//     the status line's one wake-up a minute.
// Usage: bench_console_list [idle seconds, default 30] [runs, default 20]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/attached_console.hpp"
#include "door_process.hpp"
#include "platform/console_socket.hpp"

using namespace zentar;

namespace {

constexpr int kDoors = 32;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A DOOR.SYS for `caller` on `node`.
void writeDropFile(const std::filesystem::path& dir, int node, const std::string& caller) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "DOOR.SYS", std::ios::binary);
    const std::string nodeText = std::to_string(node);
    for (const char* line : {"COM1:", "38400", "8"})
        out << line << "\r\n";
    out << nodeText << "\r\n";
    for (const char* line : {"0", "Y", "N", "N", "N"})
        out << line << "\r\n";
    out << caller << "\r\n";
    for (const char* line : {"City", "555", "555", "X", "50", "12", "07/03/25", "2640", "44", "GR"})
        out << line << "\r\n";
}

// Runs `--attach DIR --list` and returns the lines it printed.
int listOnce(const std::string& consoles, double& ms) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string program = ZENTAR_SLOTS_BIN;
    std::string attach = "--attach";
    std::string dir = consoles;
    std::string list = "--list";
    char* argv[] = {program.data(), attach.data(), dir.data(), list.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    ms = msSince(start);
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// Connects to every socket and reads one status line from each; the lines read.
int readEveryLine(const std::vector<std::string>& sockets, double& ms) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pollfd> fds;
    for (const std::string& path : sockets) {
        const int fd = platform::connectConsoleSocket(path);
        if (fd < 0) continue;
        if (write(fd, &door::kStatusRequest, 1) != 1) continue;
        fds.push_back({fd, POLLIN, 0});
    }
    int lines = 0;
    std::vector<std::string> partial(fds.size());
    std::vector<bool> done(fds.size(), false);
    while (lines < static_cast<int>(fds.size()) && poll(fds.data(), fds.size(), 2000) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (done[i] || fds[i].revents == 0) continue;
            char buffer[512];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                done[i] = true;
                fds[i].fd = -1;
                continue;
            }
            partial[i].append(buffer, static_cast<std::size_t>(n));
            if (partial[i].find('\n') != std::string::npos) {
                done[i] = true;
                ++lines;
                fds[i].fd = -fds[i].fd - 1;  // no longer waited on
            }
        }
    }
    ms = msSince(start);
    for (pollfd& p : fds)
        close(p.fd < 0 ? -p.fd - 1 : p.fd);
    return lines;
}

// User + system CPU seconds and voluntary context switches of `pid`.
void processUsage(pid_t pid, double& cpu, long& wakeups) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) wakeups = std::stol(line.substr(24));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::filesystem::path dir = bench::makeTempDirectory();
    const std::string consoles = (dir / "consoles").string() + "/";
    std::vector<pid_t> doors;
    std::vector<bench::Call> calls;
    std::vector<std::string> sockets;
    for (int node = 1; node <= kDoors; ++node) {
        const std::string config = "node" + std::to_string(node) + ".cfg";
        const std::string drop = "drop" + std::to_string(node);
        bench::writeDoorFiles(dir, config, drop);
        writeDropFile(dir / drop, node, "Caller " + std::to_string(node));
        calls.push_back(bench::socketCall());
        doors.push_back(
            bench::spawnDoor(ZENTAR_SLOTS_BIN, dir, calls.back(),
                             {config, calls.back().lineArgument, "--console=" + consoles}));
        sockets.push_back(door::nodeSocketPath(consoles, node));
    }
    for (bench::Call& call : calls) {
        std::string seen;
        if (bench::readUntil(call.callerFd, seen, "turns left today", 0, 30'000) ==
            std::string::npos) {
            std::fprintf(stderr, "a door did not reach its menu\n");
            return 1;
        }
    }

    std::vector<double> listMs, directMs;
    int listed = 0, read = 0;
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        listed = listOnce(consoles, ms);
        listMs.push_back(ms);
        read = readEveryLine(sockets, ms);
        directMs.push_back(ms);
    }
    std::printf("%d live doors, median of %d runs:\n", kDoors, runs);
    std::printf("  --attach DIR --list, start to exit: %.2f ms (%d lines)\n", median(listMs),
                listed);
    std::printf("  connecting to %d sockets and reading a line each: %.2f ms (%d lines)\n", kDoors,
                median(directMs), read);

    int master = -1;
    const pid_t watcher = bench::spawnOnTerminal({ZENTAR_SLOTS_BIN, "--attach", consoles}, master);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // it connects to every door
    double cpuBefore = 0, cpuAfter = 0;
    long wakeupsBefore = 0, wakeupsAfter = 0;
    processUsage(doors[0], cpuBefore, wakeupsBefore);
    // The list's terminal is read now and then, so that it never waits on it.
    const auto idleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(idleSeconds);
    while (std::chrono::steady_clock::now() < idleEnd) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1000) > 0) {
            char buffer[4096];
            if (::read(master, buffer, sizeof buffer) <= 0) break;
        }
    }
    processUsage(doors[0], cpuAfter, wakeupsAfter);
    const double cpu = cpuAfter - cpuBefore;
    const long wakeups = wakeupsAfter - wakeupsBefore;
    std::printf(
        "a door idle for %d s while the list watches: CPU %.3f s = %.4f %% of one core, "
        "%ld wake-ups (%.1f a minute; target 1)\n",
        idleSeconds, cpu, 100.0 * cpu / idleSeconds, wakeups,
        60.0 * static_cast<double>(wakeups) / idleSeconds);

    kill(watcher, SIGTERM);
    waitpid(watcher, nullptr, 0);
    close(master);
    for (std::size_t i = 0; i < doors.size(); ++i) {
        kill(doors[i], SIGTERM);
        waitpid(doors[i], nullptr, 0);
        close(calls[i].callerFd);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
