// What one full redraw of the machine screen and one pull cost on a caller's
// socket: bytes and send calls per flush, as the play loop draws them in a remote
// call with ANSI on and flushes before the wait for the next key. The flush is the
// door's own (the caller's XON/XOFF looked for, the send time-out kept); the
// caller's end of the socket pair is drained by a thread. Goal: one send per flush.
//
//     bench_socket_redraw [rounds]

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "counting_line.hpp"
#include "cpu_usage.hpp"
#include "door/door.hpp"
#include "game/machine_screen.hpp"
#include "game/machine_table.hpp"
#include "game/spin.hpp"
#include "machine_redraw.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/random.hpp"
#include "records/player_record.hpp"

using namespace zentar;

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 200;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("socketpair");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        char buffer[65536];
        while (!stop) {
            pollfd p{pair[1], POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && read(pair[1], buffer, sizeof buffer) <= 0) break;
        }
    });
    platform::DescriptorLine socketLine(pair[0], pair[0], false);
    bench::CountingLine line(socketLine);

    platform::SystemClock clock;
    bench::CountingWaiter waiter(clock);
    door::Door d(clock, waiter);
    d.call.baudRate = 38400;
    d.attachLine(line);
    door::startCall(d);
    records::PlayerRecord player = bench::samplePlayer();
    const game::MachineTable table = game::defaultMachineTable();
    platform::SeededRandom random(7);

    long redrawSends = 0, redrawBytes = 0, pullSends = 0, pullBytes = 0;
    for (long i = 0; i < rounds; ++i) {
        long sends = line.sends, bytes = line.taken;
        bench::redrawMachine(d.out, player);
        redrawSends += line.sends - sends;
        redrawBytes += line.taken - bytes;

        sends = line.sends;
        bytes = line.taken;
        game::spin(d.out, table, random, true, player.turnsLeft, player.bet);
        game::drawStatusPanel(d.out, player, 57);
        door::flushOutput(d.out);
        pullSends += line.sends - sends;
        pullBytes += line.taken - bytes;
    }
    stop = true;
    caller.join();

    const double n = static_cast<double>(rounds);
    std::printf("caller on a socket, remote call with ANSI, %ld rounds\n", rounds);
    std::printf("  machine screen redraw: %8.0f bytes in %5.2f send calls per flush\n",
                redrawBytes / n, redrawSends / n);
    std::printf(
        "  one pull and the panel: %7.0f bytes in %5.2f send calls per pull (a win meter\n"
        "  can fill the 4096-byte buffer once, which is a flush of its own)\n",
        pullBytes / n, pullSends / n);
    std::printf("  waits for room in all rounds: %d\n", waiter.waits);
    return 0;
}
