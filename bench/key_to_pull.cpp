// From the caller's key to the pull's last byte: the real program, started as a
// headless BBS door on a socket given as descriptor 3, at a machine of cherries
// only (every pull wins). For each pull the caller sends Enter and reads until
// the line has been quiet for a while; the time from the key to the last byte
// that came is taken. In the same run, the same socket kind against an echo
// peer (a thread that sends back every byte) gives the line's own share.
//
//     bench_key_to_pull [pulls, default 30]

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "door_process.hpp"
#include "game/machine_table.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuietMs = 400;  // no byte for this long: the pull has been drawn

// A data directory whose machine has cherries only: every pull wins.
std::filesystem::path makeCherriesDirectory() {
    const std::filesystem::path dir = zentar::bench::makeDataDirectory();
    zentar::game::MachineTable table = zentar::game::defaultMachineTable();
    table.weights = {1, 0, 0, 0, 0, 0, 0, 0};
    table.weightTotal = 1;
    std::ofstream(dir / "MACHINE.DAT", std::ios::binary) << zentar::game::machineFileText(table);
    return dir;
}

// Reads until `text` came (true) or ten seconds passed.
bool readUntil(int fd, const std::string& text, std::string& seen) {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (seen.find(text) == std::string::npos && Clock::now() < giveUp) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
}

// Sends `key` and reads until the line is quiet: milliseconds from the key to
// the last byte, or -1 when nothing came.
double keyToLastByte(int fd, char key, std::size_t& bytes) {
    const auto sent = Clock::now();
    if (write(fd, &key, 1) != 1) return -1;
    auto last = sent;
    bytes = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kQuietMs) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes += static_cast<std::size_t>(n);
        last = Clock::now();
    }
    if (bytes == 0) return -1;
    return std::chrono::duration<double, std::milli>(last - sent).count();
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("  %-34s nothing measured\n", what);
        return;
    }
    std::printf("  %-34s median %8.3f ms   90%% %8.3f ms   worst %8.3f ms   (%zu)\n", what,
                times[times.size() / 2], times[times.size() * 9 / 10], times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int pulls = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::filesystem::path dir = makeCherriesDirectory();

    // The echo peer: the line's own round trip, on the same kind of socket.
    std::vector<double> echo;
    {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        std::thread peer([fd = pair[0]] {
            char c;
            while (read(fd, &c, 1) == 1) {
                if (write(fd, &c, 1) != 1) break;
            }
        });
        for (int i = 0; i < pulls; ++i) {
            const auto sent = Clock::now();
            char c = '\r';
            if (write(pair[1], &c, 1) != 1 || read(pair[1], &c, 1) != 1) break;
            echo.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        shutdown(pair[1], SHUT_RDWR);
        close(pair[1]);
        peer.join();
        close(pair[0]);
    }

    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, pair[0], 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<std::string> args = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line=fd:3"};
    std::vector<char*> argv2;
    for (std::string& a : args)
        argv2.push_back(a.data());
    argv2.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv2[0], &actions, nullptr, argv2.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[0]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s\n", ZENTAR_SLOTS_BIN);
        return 1;
    }
    const int caller = pair[1];
    std::string seen;
    std::vector<double> toPull;
    std::size_t pullBytes = 0;
    if (readUntil(caller, "turns left today", seen) && write(caller, "p", 1) == 1 &&
        readUntil(caller, "POINTS", seen)) {
        std::size_t bytes = 0;
        keyToLastByte(caller, 'x', bytes);  // the machine screen's last bytes, then quiet
        for (int i = 0; i < pulls; ++i) {
            const double ms = keyToLastByte(caller, '\r', bytes);
            if (ms < 0) break;
            toPull.push_back(ms);
            pullBytes += bytes;
        }
    }
    close(caller);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(dir);

    std::printf("key to the last byte on a socket line (%d pulls, quiet after %d ms)\n", pulls,
                kQuietMs);
    report("echo peer (the line's round trip)", echo);
    report("a pull's last byte", toPull);
    if (!toPull.empty()) {
        std::printf("  %.0f bytes per pull on average\n",
                    static_cast<double>(pullBytes) / static_cast<double>(toPull.size()));
    }
    return 0;
}
