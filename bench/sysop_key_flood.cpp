// How soon the sysop's keys are served while the caller floods the line: the
// real program in a pseudo-terminal of its own (the console), its caller on a
// socket given as descriptor 3 that a thread fills with keys as fast as the
// door takes them. At the main menu the sysop presses Home; the time until the
// help page of the sysop's keys reaches the console is taken, `rounds` times
// (Home again brings the caller page back). Goal: under 100 ms.
//
//     bench_sysop_key_flood [rounds, default 20]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "door_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the console until `text` shows in what came since `from` (true), or
// five seconds pass.
bool consoleShows(int console, std::string& seen, std::size_t from, const std::string& text) {
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (seen.find(text, from) == std::string::npos) {
        if (Clock::now() > giveUp) return false;
        pollfd p{console, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buffer[8192];
        const ssize_t n = read(console, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::filesystem::path dir = zentar::bench::makeDataDirectory();
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int console = -1;
    const pid_t pid = forkpty(&console, nullptr, nullptr, &size);
    if (pid == 0) {
        // The door's end as descriptor 3, without close-on-exec.
        if (pair[0] == 3) {
            fcntl(3, F_SETFD, 0);
        } else {
            dup2(pair[0], 3);
        }
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(ZENTAR_SLOTS_BIN, ZENTAR_SLOTS_BIN, "zentar.cfg", "--line=fd:3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[0]);
    const int caller = pair[1];
    std::string seen;
    if (!consoleShows(console, seen, 0, "turns left today")) {
        std::fprintf(stderr, "the menu never came\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
        const std::string keys(65536, 'x');
        char buffer[65536];
        while (!stop) {
            const ssize_t n = send(caller, keys.data(), keys.size(), MSG_NOSIGNAL);
            if (n > 0) sent += n;
            while (read(caller, buffer, sizeof buffer) > 0) {
            }
            pollfd p{caller, POLLIN | POLLOUT, 0};
            poll(&p, 1, 10);
        }
    });
    while (sent < 512 * 1024) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            stop = true;
            flood.join();
            std::fprintf(stderr, "the door ended (status %d); its console:\n%s\n", status,
                         seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0).c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<double> times;
    for (int i = 0; i < 2 * rounds; ++i) {
        const bool help = i % 2 == 0;
        const std::size_t from = seen.size();
        const auto pressed = Clock::now();
        if (write(console, "\x1b[H", 3) != 3) break;
        if (!consoleShows(console, seen, from, help ? "Take 5 Minutes" : "Time Left")) break;
        if (help) {
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        }
    }
    const long flooded = sent;
    stop = true;
    flood.join();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(caller);
    close(console);
    std::filesystem::remove_all(dir);

    std::sort(times.begin(), times.end());
    std::printf("Home to the help page on the console while the caller floods the line\n");
    if (times.empty()) {
        std::printf("  never shown\n");
        return 1;
    }
    std::printf(
        "  median %7.2f ms   90%% %7.2f ms   worst %7.2f ms   (%zu presses, goal < 100 ms)\n",
        times[times.size() / 2], times[times.size() * 9 / 10], times.back(), times.size());
    std::printf("  %.1f MB of the caller's keys sent meanwhile\n", flooded / 1e6);
    return 0;
}
