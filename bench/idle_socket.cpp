// CPU used by a headless door idling in readKey with a caller connected on a
// socket: the real clock, the real blocking wait on the socket and the signal
// wake-up, no console. After the idle time the caller sends a key, which ends the
// wait. Measured: user + system CPU of the thread that runs readKey
// (RUSAGE_THREAD) and of the whole process, and how often the wait returned.
// Target: under 0.1 % of one core. Usage: bench_idle_socket [seconds, default 30]

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (write(callerEnd, "k", 1) != 1) std::perror("write");
    });
    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    const auto started = std::chrono::steady_clock::now();
    const char key = door::readKey(d);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double threadCpu = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double processCpu = cpuSeconds(RUSAGE_SELF) - processBefore;
    caller.join();

    std::printf("idle in readKey with a caller on a socket: %.1f s wall, then key '%c'\n", wall,
                key);
    std::printf("readKey thread CPU: %.4f s = %.4f %% of one core (target < 0.1 %%)\n", threadCpu,
                100.0 * threadCpu / wall);
    std::printf("whole process CPU: %.4f s = %.4f %% of one core\n", processCpu,
                100.0 * processCpu / wall);
    std::printf("waits: %d (%.2f per second)\n", waiter.waits, waiter.waits / wall);
    return 0;
}
