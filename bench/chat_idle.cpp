// CPU used by a door that waits with nobody typing, in the two waits of the
// sysop's console: a chat (F10) on a console terminal in raw mode, and a
// headless door with a console attached through its socket. Real clock, real
// blocking wait; the other sides (the terminal, the attached console) are read
// and thrown away by threads, as a terminal would. After the idle time the
// chat is ended with ESC and the call with F9.
//
// Measured: user + system CPU time of the thread that waits
// (getrusage RUSAGE_THREAD) over the idle time, and how often the wait
// returned. Target: under 0.1 % of one core each.
//
//     bench_chat_idle [seconds per wait, default 20]

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cpu_usage.hpp"
#include "door/attached_console.hpp"
#include "door/door.hpp"
#include "drained_terminal.hpp"
#include "platform/console_socket.hpp"
#include "support/program_end.hpp"

using namespace zentar;

namespace {

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Run {
    double wall = 0;
    double cpu = 0;
    int waits = 0;
};

// readKey until the program ends, measured.
Run measuredReadKey(door::Door& d, bench::CountingWaiter& waiter) {
    const double before = bench::cpuSeconds(RUSAGE_THREAD);
    const auto started = std::chrono::steady_clock::now();
    try {
        for (;;)
            door::readKey(d);
    } catch (const support::ProgramEnd&) {
    }
    Run run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.cpu = bench::cpuSeconds(RUSAGE_THREAD) - before;
    run.waits = waiter.waits;
    return run;
}

void writeKeys(int fd, const char* keys) {
    if (write(fd, keys, std::char_traits<char>::length(keys)) < 0) std::perror("write");
}

Run idleInChat(double seconds) {
    bench::DrainedTerminal console;
    platform::SystemClock clock;
    bench::CountingWaiter waiter(clock);
    platform::ConsoleTerminal terminal(console.slave(), console.slave());
    if (!terminal.enterRawMode()) std::exit(1);
    door::Door d(clock, waiter, &terminal);
    platform::ConsoleView view(d.console.video, console.slave());
    d.view = &view;
    d.call.userName = "Idle Caller";
    door::startCall(d);
    const int keys = console.master();
    std::thread sysop([&] {
        writeKeys(keys, "\x1b[21~");  // F10
        sleepSeconds(seconds);
        writeKeys(keys, "\x1b");  // ESC: the chat ends, the pause, the repaint
        sleepSeconds(1.5);
        writeKeys(keys, "\x1b[20~");  // F9
    });
    const Run run = measuredReadKey(d, waiter);
    sysop.join();
    door::doorExitRoutine(d);
    return run;
}

Run idleAttached(double seconds) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench-chat-idle-" + std::to_string(getpid()));
    std::filesystem::create_directory(dir);
    const std::string path = (dir / "console.sock").string();
    platform::SystemClock clock;
    bench::CountingWaiter waiter(clock);
    Run run;
    {
        door::Door d(clock, waiter);
        door::AttachedConsole attached(path);
        if (!attached.socket.status().ok()) {
            std::fprintf(stderr, "no socket: %s\n", attached.socket.status().message().c_str());
            std::exit(1);
        }
        d.attached = &attached;
        d.call.userName = "Idle Caller";
        door::startCall(d);
        std::atomic<bool> done{false};
        std::thread sysop([&] {
            const int fd = platform::connectConsoleSocket(path);
            if (fd < 0) return;
            // The first byte says what the connection is for.
            if (write(fd, &door::kAttachRequest, 1) != 1) std::perror("write");
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            char buffer[4096];
            while (std::chrono::steady_clock::now() < until) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) > 0 && read(fd, buffer, sizeof buffer) == 0) break;
            }
            writeKeys(fd, "\x1b[20~");  // F9
            while (!done) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) > 0 && read(fd, buffer, sizeof buffer) <= 0) break;
            }
            close(fd);
        });
        run = measuredReadKey(d, waiter);
        door::doorExitRoutine(d);
        door::detachConsole(d);
        done = true;
        sysop.join();
    }
    std::filesystem::remove_all(dir);
    return run;
}

void report(const char* what, const Run& run) {
    std::printf(
        "%s: %.1f s wall, waiting thread CPU %.4f s = %.4f %% of one core "
        "(target < 0.1 %%), %d waits (%.2f per second)\n",
        what, run.wall, run.cpu, 100.0 * run.cpu / run.wall, run.waits, run.waits / run.wall);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    report("idle in a chat", idleInChat(seconds));
    report("idle with a console attached", idleAttached(seconds));
    return 0;
}
