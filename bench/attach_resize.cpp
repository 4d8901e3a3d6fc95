// How soon the attached console is drawn again when the sysop's terminal is
// resized: the real game as a headless door (its caller on a socket) serving
// its console, and `zentar-slots --attach PATH` on a pseudo-terminal. The
// terminal is resized in turn to 100 x 30 (the screen centred) and to 70 x 20
// (the size notice and what fits), and the time is taken from the resize to
// last byte of the redraw (the status line centred, or the size notice and what
// fits) read on the terminal. Target: under 100 ms.
// Usage: bench_attach_resize [resizes, default 40]

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "door_process.hpp"

using namespace zentar;

int main(int argc, char** argv) {
    const int resizes = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::filesystem::path dir = bench::makeDataDirectory();
    const std::string socket = (dir / "console.sock").string();
    bench::Call call = bench::socketCall();
    const pid_t door = bench::spawnDoor(ZENTAR_SLOTS_BIN, dir, call,
                                        {"zentar.cfg", call.lineArgument, "--console=" + socket});
    std::string callerSeen;
    if (bench::readUntil(call.callerFd, callerSeen, "turns left today", 0, 30'000) ==
        std::string::npos) {
        std::fprintf(stderr, "the door did not reach its menu\n");
        return 1;
    }
    int master = -1;
    const pid_t sysop = bench::spawnOnTerminal({ZENTAR_SLOTS_BIN, "--attach", socket}, master);
    std::string seen;
    if (bench::readUntil(master, seen, "Time Left", 0, 10'000) == std::string::npos) {
        std::fprintf(stderr, "the console was not drawn\n");
        return 1;
    }

    struct Size {
        unsigned short columns, rows;
        const char* shown;  // what the redraw must show
    };
    const Size sizes[] = {{100, 30, "Time Left"}, {70, 20, "(it is 70 x 20)"}};
    std::vector<double> ms[2];
    for (int i = 0; i < resizes; ++i) {
        const Size& size = sizes[i % 2];
        const winsize w{size.rows, size.columns, 0, 0};
        const std::size_t from = seen.size();
        const auto start = std::chrono::steady_clock::now();
        ioctl(master, TIOCSWINSZ, &w);
        if (bench::readUntil(master, seen, size.shown, from, 5'000) == std::string::npos) {
            std::fprintf(stderr, "no redraw after a resize to %d x %d\n", size.columns, size.rows);
            return 1;
        }
        // The redraw ends with its last byte: read until 20 ms pass without one.
        auto last = std::chrono::steady_clock::now();
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 20) > 0;) {
            char buffer[8192];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
            last = std::chrono::steady_clock::now();
        }
        ms[i % 2].push_back(std::chrono::duration<double, std::milli>(last - start).count());
    }
    for (int k = 0; k < 2; ++k) {
        std::vector<double>& v = ms[k];
        std::sort(v.begin(), v.end());
        std::printf(
            "resized to %d x %d: redrawn in %.2f ms median, %.2f ms worst of %zu "
            "(target < 100 ms)\n",
            sizes[k].columns, sizes[k].rows, v[v.size() / 2], v.back(), v.size());
    }
    kill(sysop, SIGTERM);
    waitpid(sysop, nullptr, 0);
    kill(door, SIGTERM);
    waitpid(door, nullptr, 0);
    close(master);
    close(call.callerFd);
    std::filesystem::remove_all(dir);
    return 0;
}
