// CPU used by a door idling in readKey: the real clock, the real blocking wait,
// the console terminal in raw mode on a pseudo-terminal (its other side drained by
// a thread, as a terminal emulator would) and the console view refreshed before
// every wait. After the idle time the "sysop" presses F9, which ends the call.
//
// Measured: user + system CPU time of the thread that runs readKey
// (getrusage RUSAGE_THREAD), and of the whole process (RUSAGE_SELF, the drain
// thread included), over the idle time; and how often the wait returned.
// Target: under 0.1 % of one core. Usage: bench_idle_cpu [seconds, default 30]

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cpu_usage.hpp"
#include "door/door.hpp"
#include "support/program_end.hpp"

using namespace zentar;

using bench::CountingWaiter;
using bench::cpuSeconds;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Ends when the slave side is closed (the read fails with EIO).
    std::thread drain([&] {
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    });

    platform::SystemClock clock;
    CountingWaiter waiter(clock);
    platform::ConsoleTerminal terminal(slave, slave);
    if (!terminal.enterRawMode()) {
        std::fprintf(stderr, "cannot enter raw mode\n");
        return 1;
    }
    door::Door d(clock, waiter, &terminal);
    platform::ConsoleView view(d.console.video, slave);
    d.view = &view;
    d.call.userName = "Idle Caller";
    door::startCall(d);

    std::thread sysop([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const char f9[] = "\x1b[20~";
        if (write(master, f9, sizeof f9 - 1) < 0) std::perror("write");
    });

    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    const auto started = std::chrono::steady_clock::now();
    int exitCode = -1;
    try {
        door::readKey(d);
    } catch (const support::ProgramEnd& end) {
        exitCode = end.exitCode;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double threadCpu = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double processCpu = cpuSeconds(RUSAGE_SELF) - processBefore;
    sysop.join();
    door::doorExitRoutine(d);
    close(slave);
    drain.join();

    std::printf("idle in readKey: %.1f s wall, ended by F9 with exit code %d\n", wall, exitCode);
    std::printf("readKey thread CPU: %.4f s = %.4f %% of one core (target < 0.1 %%)\n", threadCpu,
                100.0 * threadCpu / wall);
    std::printf("whole process CPU (drain thread included): %.4f s = %.4f %% of one core\n",
                processCpu, 100.0 * processCpu / wall);
    std::printf("waits: %d (%.2f per second)\n", waiter.waits, waiter.waits / wall);
    return 0;
}
