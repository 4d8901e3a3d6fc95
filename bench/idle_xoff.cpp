// CPU used by a door whose caller holds the output with XOFF and types nothing:
// a headless door with its caller on a socket, the real clock and the real
// blocking wait. The caller sends XOFF, the door draws a screen, and the flush
// holds; after the idle time the caller sends XON, which lets the screen go.
// Measured: user + system CPU of the thread that flushes (RUSAGE_THREAD) and how
// often the wait returned. Target: under 0.1 % of one core, one wake-up a
// minute (the status line's minute). Usage: bench_idle_xoff [seconds, default 30]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cpu_usage.hpp"
#include "socket_door.hpp"

using namespace zentar;

using bench::cpuSeconds;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    bench::SocketDoor socketDoor;
    door::Door& d = socketDoor.door;
    bench::CountingWaiter& waiter = socketDoor.waiter;
    const int callerEnd = socketDoor.callerEnd();
    door::flushOutput(d.out);
    if (write(callerEnd, "\x13", 1) != 1) std::perror("write");

    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (write(callerEnd, "\x11", 1) != 1) std::perror("write");
    });
    const std::string screen(2000, '*');
    door::writeText(d.out, screen);
    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const int waitsBefore = waiter.waits;
    const auto started = std::chrono::steady_clock::now();
    door::flushOutput(d.out);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double threadCpu = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const int waits = waiter.waits - waitsBefore;
    caller.join();
    std::string got;
    char buffer[4096];
    ssize_t n;
    while (got.size() < screen.size() && (n = read(callerEnd, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));

    std::printf("a send held by the caller's XOFF: %.1f s wall, then XON (%zu bytes sent)\n", wall,
                got.size());
    std::printf("flush thread CPU: %.4f s = %.4f %% of one core (target < 0.1 %%)\n", threadCpu,
                100.0 * threadCpu / wall);
    std::printf("waits: %d (%.2f per minute; target: one a minute)\n", waits, waits * 60.0 / wall);
    return 0;
}
